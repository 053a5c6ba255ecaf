#pragma once
// The status screen the sysop watches during the night: the frame, the fields the
// activities write into, and the progress bar.

#include "night_events.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class Console;

void drawStatusFrame(Console& console);
void showProgress(Console& console, int percent);

// The screen as the night's events draw it. The fields keep their latest values and are
// written only when a frame goes out: at most 30 times a second on a terminal, and always
// at the start and end of every NPC's turn and at the end of the night. A fight changes its
// fields at every blow, far more often than anyone could read them.
class StatusScreen : public NightEvents {
  public:
    explicit StatusScreen(Console& console);

    void nightStarted() override;
    void turnStarted() override;
    void npcStarted(int record, const PlayerRecord& npc, int percentDone) override;
    void npcFinished(int record, const PlayerRecord& npc) override;
    void nightFinished() override;
    void fight(FightKind kind, const std::string& opponent) override;
    void powerMove() override;
    void blowStruck(Striker striker, long long npcHitPoints, long long opponentHitPoints) override;
    void magicReceived(int record) override;
    void bought(int record, Item item, int number) override;
    void flirted(int record) override;
    void banked(int record, long long protectionPaid) override;

    // Writes the fields changed since the last frame, in the order of their last changes, so
    // the screen, and where the cursor and colour stand, are as if each change had been
    // written at once. A field that would show what it shows already is left alone, unless
    // it changed last: the cursor and colour stay where that write leaves them.
    void showFields();

    static constexpr std::size_t fieldCount = 10;

  private:
    // What a field holds: a text or a number, in a colour.
    struct FieldValue {
        std::string text;
        long long number = 0;
        bool isNumber = false;
        int colour = 7;
        bool operator==(const FieldValue&) const = default;
    };
    struct FieldState {
        FieldValue latest;
        FieldValue shown;            // what the screen holds, when shownKnown
        bool shownKnown = false;     // false until written on the frame drawn tonight
        std::uint64_t changedAt = 0; // 0 when nothing waits to be written
    };
    void setText(std::size_t field, std::string_view text, int colour);
    void setNumber(std::size_t field, long long number, int colour);
    void changed(FieldState& state);

    Console& console_;
    FightKind fightKind_ = FightKind::monster;
    std::array<FieldState, fieldCount> fields_;
    std::uint64_t changes_ = 0;
};
