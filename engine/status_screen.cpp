/*
 * Turns the events of a night into changes of ten fixed fields on a text screen. Each event stores
 * a new value through setText or setNumber, and changed() stamps it with a rising count and asks
 * the console whether a frame is due. If none is, the value waits, and later values overwrite it,
 * until showFields writes the waiting fields in the order of their stamps. The start and end of an
 * NPC's turn and the end of the night call showFields themselves, so nothing is left waiting
 * there.
 */
#include "status_screen.h"

#include "colour_text.h"
#include "console.h"
#include "player_record.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace {

using colour::lightBlue, colour::lightGreen, colour::lightCyan, colour::lightRed,
    colour::lightMagenta, colour::yellow, colour::white;

// Box pieces of code page 437.
constexpr char cornerTopLeft = '\xDA', cornerTopRight = '\xBF', cornerBottomLeft = '\xC0',
               cornerBottomRight = '\xD9', lineAcross = '\xC4', lineDown = '\xB3',
               doubleAcross = '\xCD', doubleDown = '\xBA', teeDown = '\xD1', bullet = '\xF9',
               crossing = '\xC5', shade = '\xB0';

// The place is as gotoXY takes it, and the last column written is column + width - 1: the name
// field covers 24 to 76.
struct Field {
    int column, row, width;
};

constexpr Field nameField{24, 2, 53}, powerMoveField{20, 7, 19}, flirtingField{56, 8, 23},
    attackingField{16, 10, 20}, buyingField{50, 10, 29}, hisStatsField{16, 12, 20},
    chattingField{52, 12, 27}, attackHpField{16, 14, 20}, advanceLevelField{57, 14, 22},
    otherField{8, 18, 71};

// The order must be that of FieldAt below, since both the stored states and these places are found
// by the same index.
constexpr Field everyField[] = {nameField,         powerMoveField, flirtingField, attackingField,
                                buyingField,       hisStatsField,  chattingField, attackHpField,
                                advanceLevelField, otherField};
// This catches a field added or dropped on one side only; two entries in the wrong order still
// compile.
static_assert(std::size(everyField) == StatusScreen::fieldCount);

// Places in everyField.
enum FieldAt : std::size_t {
    nameAt,
    powerMoveAt,
    flirtingAt,
    attackingAt,
    buyingAt,
    hisStatsAt,
    chattingAt,
    attackHpAt,
    advanceLevelAt,
    otherAt
};

std::string repeated(char piece, int times) {
    return std::string(static_cast<std::size_t>(times), piece);
}

// One row of the frame: pieces of text, each in its own colour.
void drawRow(Console& console, int row, std::initializer_list<std::pair<int, std::string>> pieces) {
    // The cursor is placed once, so each piece starts where the one before it ended, and a change
    // in one length shifts the rest of the row.
    console.gotoXY(1, row);
    for (const auto& [colour, text] : pieces) {
        console.setTextColour(colour);
        console.write(text);
    }
}

// The rows 10, 12 and 14: a bullet and a label inside the box, a label to its right.
void drawLabelRow(Console& console, int row, const std::string& left, const std::string& right) {
    // The label may have at most 32 characters, because the subtraction is unsigned. "Attacking:"
    // has 10 and gets 22 blanks, which puts the box's right side in column 37, as on the empty
    // rows (1 + 35 + 1).
    std::string leftPart = left + std::string(32 - left.size(), ' ');
    drawRow(console, row,
            {{lightCyan, std::string(1, doubleDown) + " "},
             {lightBlue, std::string(1, bullet) + " "},
             {lightGreen, leftPart},
             {lightCyan, std::string(1, doubleDown) + "  "},
             {white, right}});
}

// A field's text is cut to the field and padded with blanks, so a shorter text leaves
// nothing of the one before it.
void writeField(Console& console, const Field& field, std::string_view text, int colour) {
    char filled[screenColumns];
    const std::size_t width = std::min(static_cast<std::size_t>(field.width), sizeof filled);
    // "Got Laid..." with its 10 blanks is 21 characters, so the flirting field of 23 gets 2 more;
    // a text of 30 would lose its last 7.
    std::size_t shown = std::min(text.size(), width);
    std::memcpy(filled, text.data(), shown);
    std::memset(filled + shown, ' ', width - shown);
    console.gotoXY(field.column, field.row);
    console.setTextColour(colour);
    console.write(std::string_view(filled, width));
}

// A 64-bit number takes at most 20 characters with its sign, so 24 always suffice and the error
// needs no look. to_chars writes no terminator, hence the length taken from end.
void writeNumberField(Console& console, const Field& field, long long number, int colour) {
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    writeField(console, field, std::string_view(digits, static_cast<std::size_t>(end - digits)),
               colour);
}

} // namespace

void drawStatusFrame(Console& console) {
    console.clearScreen();
    const std::string emptyBox(35, ' ');
    drawRow(console, 1,
            {{lightMagenta, cornerTopLeft + repeated(lineAcross, 18) + cornerTopRight + " \\"}});
    drawRow(console, 2,
            {{lightMagenta, std::string(1, lineDown) + " "},
             {white, "Working on Player"},
             {lightMagenta, std::string(1, lineDown) + " -"}});
    drawRow(
        console, 3,
        {{lightMagenta, cornerBottomLeft + repeated(lineAcross, 18) + cornerBottomRight + " /"}});
    // The row starts from a std::string because two chars joined by + would add up as integers.
    // The tees fall in columns 3 and 18, above the sides drawn on row 7 and the corners on row 8.
    drawRow(console, 6,
            {{lightMagenta, std::string(" ") + lineAcross + teeDown + repeated(doubleAcross, 14) +
                                teeDown + lineAcross}});
    drawRow(console, 7,
            {{lightCyan, std::string(1, doubleDown) + " "},
             {lightMagenta, std::string(1, lineDown) + " "},
             {white, "Fight Status "},
             {lightMagenta, lineDown + repeated(' ', 18)},
             {lightCyan, std::string(1, doubleDown)}});
    drawRow(console, 8,
            {{lightCyan, std::string(1, doubleDown) + " "},
             {lightMagenta, cornerBottomLeft + repeated(doubleAcross, 14) + cornerBottomRight +
                                repeated(' ', 18)},
             {lightCyan, std::string(1, doubleDown) + "  "},
             {white, "Flirting: "}});
    for (int row : {9, 11, 13, 15})
        drawRow(console, row, {{lightCyan, doubleDown + emptyBox + doubleDown}});
    drawLabelRow(console, 10, "Attacking:", "Buying:");
    drawLabelRow(console, 12, "His Stats:", "Chatting:");
    drawLabelRow(console, 14, "Attack HP:", "Advance Level:");
    drawRow(console, 18, {{white, "Other:"}});
}

void showProgress(Console& console, int percent) {
    percent = std::clamp(percent, 0, 100);
    console.gotoXY(1, 20);
    console.setTextColour(lightCyan);
    console.writeLine(std::to_string(percent) + "% Done");
    console.writeLine();
    writeColourText(console, "`%0%          25%          50%          75%         100%", true);
    std::string quarter = repeated(lineAcross, 12);
    writeColourText(
        console,
        "`0<" + quarter + crossing + quarter + crossing + quarter + crossing + quarter + ">", true);
    std::string bar;
    // The bar is laid over the scale from column 2, one block for every 2 percent and one to begin
    // with. 0 gives 1 block, 50 gives 26, which end on the middle crossing in column 27, and 100
    // gives 51, which stop just before the ">".
    for (int block = 0; block < percent / 2 + 1; ++block)
        bar += std::string("`@") + shade;
    console.gotoXY(2, 23);
    writeColourText(console, bar, false);
}

// The events the screen shows; one it overrides must be named here too, or it is never told.
constexpr NightEventSet statusScreenEvents =
    eventBit(NightEvent::nightStarted) | eventBit(NightEvent::turnStarted) |
    eventBit(NightEvent::npcStarted) | eventBit(NightEvent::npcFinished) |
    eventBit(NightEvent::nightFinished) | eventBit(NightEvent::fight) |
    eventBit(NightEvent::powerMove) | eventBit(NightEvent::blowStruck) |
    eventBit(NightEvent::magicReceived) | eventBit(NightEvent::bought) |
    eventBit(NightEvent::flirted) | eventBit(NightEvent::banked);

StatusScreen::StatusScreen(Console& console) : NightEvents(statusScreenEvents), console_(console) {}

// A number from an earlier setNumber stays in the value and is compared too. At worst that costs a
// needless write; it can't hide a needed one.
void StatusScreen::setText(std::size_t field, std::string_view text, int colour) {
    FieldState& state = fields_[field];
    state.latest.text.assign(text);
    state.latest.isNumber = false;
    state.latest.colour = colour;
    changed(state);
}

// Only the number is kept here; its digits are made in showFields, so a blow that no frame shows
// costs no formatting.
void StatusScreen::setNumber(std::size_t field, long long number, int colour) {
    FieldState& state = fields_[field];
    state.latest.number = number;
    state.latest.isNumber = true;
    state.latest.colour = colour;
    changed(state);
}

// The count is raised before it is stored, so a stamp is never 0, the mark for nothing waiting. A
// field changed twice keeps only its later stamp and so moves behind those changed in between.
void StatusScreen::changed(FieldState& state) {
    state.changedAt = ++changes_;
    if (console_.frameDue()) {
        showFields();
        console_.flush();
    }
}

void StatusScreen::showFields() {
    // The changed fields, put in the order of their changes as they are found.
    std::array<std::size_t, fieldCount> order;
    std::size_t count = 0;
    // An insertion sort by stamp, needing no memory beyond the array. With stamps 7, 0 and 5 in
    // fields 0, 1 and 2, field 1 is passed over and field 2 pushes field 0 back, giving the order
    // 2, 0.
    for (std::size_t field = 0; field < fieldCount; ++field) {
        if (fields_[field].changedAt == 0) continue;
        std::size_t at = count++;
        for (; at > 0 && fields_[order[at - 1]].changedAt > fields_[field].changedAt; --at)
            order[at] = order[at - 1];
        order[at] = field;
    }
    for (std::size_t i = 0; i < count; ++i) {
        FieldState& state = fields_[order[i]];
        // Cleared before the test below, so that a field left alone does not count as waiting in
        // the next frame.
        state.changedAt = 0;
        const FieldValue& value = state.latest;
        // Hit points that went from 12 to 9 and back to 12 between two frames are not written
        // again, unless theirs was the last change.
        if (i + 1 < count && state.shownKnown && value == state.shown) continue;
        if (value.isNumber)
            writeNumberField(console_, everyField[order[i]], value.number, value.colour);
        else
            writeField(console_, everyField[order[i]], value.text, value.colour);
        state.shown = value;
        state.shownKnown = true;
    }
}

// The frame is drawn over whatever the fields showed.
void StatusScreen::nightStarted() {
    drawStatusFrame(console_);
    showProgress(console_, 0);
    // Clearing the screen wiped the fields, so what was shown no longer holds. Without this, a
    // value equal to the last one of an earlier night would be skipped and its place left blank.
    for (FieldState& state : fields_)
        state.shownKnown = false;
}

// The clears go through setText like any change, so a frame may go out in the middle of them; the
// fields not yet cleared then follow in a later frame.
void StatusScreen::turnStarted() {
    for (std::size_t field = 0; field < fieldCount; ++field)
        setText(field, "", white);
}

// The fields cleared for the turn go out before the progress, as they were made.
void StatusScreen::npcStarted(int, const PlayerRecord& npc, int percentDone) {
    showFields();
    showProgress(console_, percentDone);
    setText(nameAt, npc.name, yellow);
}

// The last values must go out here, because the clears of the next turnStarted would overwrite
// those still waiting.
void StatusScreen::npcFinished(int, const PlayerRecord&) {
    showFields();
}

void StatusScreen::nightFinished() {
    showFields();
}

// The kind is kept because blowStruck is not told it, so this event has to come before the blows
// of its fight. For any other kind than a monster the attacking field keeps what it had.
void StatusScreen::fight(FightKind kind, const std::string& opponent) {
    fightKind_ = kind;
    if (kind == FightKind::monster) setText(attackingAt, opponent, yellow);
}

void StatusScreen::powerMove() {
    setText(powerMoveAt, "P O W E R  M O V E", lightRed);
}

// The forest and the dragon show the NPC's hit points after the other side's blow; player
// fights show only the opponent's.
void StatusScreen::blowStruck(Striker striker, long long npcHitPoints,
                              long long opponentHitPoints) {
    // If a player opponent strikes and leaves the NPC at 12 and itself at 30, the 30 goes to the
    // attack field; in any other kind of fight the same blow puts the 12 under the NPC's stats.
    if (striker == Striker::opponent && fightKind_ != FightKind::player)
        setNumber(hisStatsAt, npcHitPoints, yellow);
    else
        setNumber(attackHpAt, opponentHitPoints, yellow);
}

void StatusScreen::magicReceived(int) {
    setText(otherAt, "Receiving Magic..." + std::string(40, ' '), lightMagenta);
}

void StatusScreen::bought(int, Item item, int number) {
    // With armor number 12 the text is 20 + 2 + 15 = 37 characters, and writeField cuts it to the
    // field's 29, losing only blanks.
    if (item == Item::armor)
        setText(buyingAt, "Bought Armor Number " + std::to_string(number) + std::string(15, ' '),
                yellow);
    else
        setText(buyingAt, "Bought Weapon Number " + std::to_string(number) + "!", yellow);
}

void StatusScreen::flirted(int) {
    setText(flirtingAt, "Got Laid..." + std::string(10, ' '), yellow);
}

void StatusScreen::banked(int, long long protectionPaid) {
    // When nothing was paid the field is not touched, so an earlier text such as the one from
    // magicReceived stays.
    if (protectionPaid > 0) setText(otherAt, "Deposited Money" + std::string(50, ' '), yellow);
}
