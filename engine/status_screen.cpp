#include "status_screen.h"

// The status screen is drawn by a later change; for now the night runs without it.
void drawStatusFrame(Console&) {}
void clearStatusFields(Console&) {}
void showProgress(Console&, int) {}
void writeColourText(Console&, std::string_view, bool) {}
void showNpcName(Console&, const std::string&) {}
void showPowerMove(Console&) {}
void showFlirting(Console&, const std::string&) {}
void showAttacking(Console&, const std::string&) {}
void showBuying(Console&, const std::string&) {}
void showHisStats(Console&, long long) {}
void showAttackHp(Console&, long long) {}
void showOther(Console&, const std::string&, int) {}
