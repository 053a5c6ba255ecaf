#pragma once
// The status screen the sysop watches during the night: the frame, the fields the
// activities write into, and the progress bar.

#include <string>
#include <string_view>

class Console;

void drawStatusFrame(Console& console);
void clearStatusFields(Console& console);
void showProgress(Console& console, int percent);

// One helper per field, so no activity knows a screen position.
void showNpcName(Console& console, const std::string& name);
void showPowerMove(Console& console);
void showFlirting(Console& console, const std::string& text);
void showAttacking(Console& console, const std::string& monsterName);
void showBuying(Console& console, const std::string& text);
void showHisStats(Console& console, long long hitPoints);
void showAttackHp(Console& console, long long hitPoints);
void showOther(Console& console, const std::string& text, int colour);
