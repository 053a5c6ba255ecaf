#pragma once
// The status screen the sysop watches during the night: the frame, the fields the
// activities write into, and the progress bar.

#include "night_events.h"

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

// The screen as the night's events draw it.
class StatusScreen : public NightEvents {
  public:
    explicit StatusScreen(Console& console) : console_(console) {}

    void nightStarted() override;
    void turnStarted() override;
    void npcStarted(int record, const PlayerRecord& npc, int percentDone) override;
    void fight(FightKind kind, const std::string& opponent) override;
    void powerMove() override;
    void blowStruck(Striker striker, long long npcHitPoints, long long opponentHitPoints) override;
    void magicReceived(int record) override;
    void bought(int record, Item item, int number) override;
    void flirted(int record) override;
    void banked(int record, long long protectionPaid) override;

  private:
    Console& console_;
    FightKind fightKind_ = FightKind::monster;
};
