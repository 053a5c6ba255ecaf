/*
 * Draws the sysop's night screen through a Console: a fixed frame, ten text fields at set
 * positions, and a progress bar below them. StatusScreen receives the night's events and passes
 * each to a show function, which calls writeField with the field's place and a colour. The frame
 * goes first, because drawing it clears the whole screen; after that fields are overwritten in
 * place and the frame is not redrawn. The one thing remembered between events is the kind of the
 * current fight, which decides where a blow's hit points appear.
 */
#include "status_screen.h"

#include "colour_text.h"
#include "console.h"
#include "player_record.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

using colour::lightBlue, colour::lightGreen, colour::lightCyan, colour::lightRed,
    colour::lightMagenta, colour::yellow, colour::white;

// Box pieces of code page 437.
constexpr char cornerTopLeft = '\xDA', cornerTopRight = '\xBF', cornerBottomLeft = '\xC0',
               cornerBottomRight = '\xD9', lineAcross = '\xC4', lineDown = '\xB3',
               doubleAcross = '\xCD', doubleDown = '\xBA', teeDown = '\xD1', bullet = '\xF9',
               crossing = '\xC5', shade = '\xB0';

// Columns and rows count from 1, as gotoXY takes them. The positions rely on the labels
// drawStatusFrame draws, so moving a label means moving its field too.
struct Field {
    int column, row, width;
};

constexpr Field nameField{24, 2, 53}, powerMoveField{20, 7, 19}, flirtingField{56, 8, 23},
    attackingField{16, 10, 20}, buyingField{50, 10, 29}, hisStatsField{16, 12, 20},
    chattingField{52, 12, 27}, attackHpField{16, 14, 20}, advanceLevelField{57, 14, 22},
    otherField{8, 18, 71};

// clearStatusFields walks this list, so a field left out of it would keep its old text when a new
// turn starts.
constexpr Field everyField[] = {nameField,         powerMoveField, flirtingField, attackingField,
                                buyingField,       hisStatsField,  chattingField, attackHpField,
                                advanceLevelField, otherField};

// The count must not be negative: the cast to an unsigned size would turn it into a huge length.
std::string repeated(char piece, int times) {
    return std::string(static_cast<std::size_t>(times), piece);
}

// One row of the frame: pieces of text, each in its own colour.
void drawRow(Console& console, int row, std::initializer_list<std::pair<int, std::string>> pieces) {
    // The cursor is placed once and the pieces follow one another, so changing the length of one
    // piece shifts the rest of its row.
    console.gotoXY(1, row);
    for (const auto& [colour, text] : pieces) {
        console.setTextColour(colour);
        console.write(text);
    }
}

// The rows 10, 12 and 14: a bullet and a label inside the box, a label to its right.
void drawLabelRow(Console& console, int row, const std::string& left, const std::string& right) {
    // The left label may have at most 32 characters, since a longer one would wrap the unsigned
    // subtraction. Padded to 32, it fills columns 5 to 36 and puts the box's right edge in column
    // 37, under the edge of the other rows.
    std::string leftPart = left + std::string(32 - left.size(), ' ');
    drawRow(console, row,
            {{lightCyan, std::string(1, doubleDown) + " "},
             {lightBlue, std::string(1, bullet) + " "},
             {lightGreen, leftPart},
             {lightCyan, std::string(1, doubleDown) + "  "},
             {white, right}});
}

// A field's text is cut to the field and padded with blanks, so a shorter text leaves
// nothing of the one before it. The fights write fields tens of thousands of times a night,
// so nothing is built here.
void writeField(Console& console, const Field& field, std::string_view text, int colour) {
    char filled[screenColumns];
    // The width is also limited to the buffer, so a field declared wider than the screen cannot
    // write past it. "Orc" in attackingField becomes three letters and 17 blanks from column 16 of
    // row 10.
    const std::size_t width = std::min(static_cast<std::size_t>(field.width), sizeof filled);
    std::size_t shown = std::min(text.size(), width);
    std::memcpy(filled, text.data(), shown);
    std::memset(filled + shown, ' ', width - shown);
    console.gotoXY(field.column, field.row);
    console.setTextColour(colour);
    console.write(std::string_view(filled, width));
}

void writeNumberField(Console& console, const Field& field, long long number, int colour) {
    // The longest long long takes 20 characters with its sign, so to_chars has room for any value
    // and its error needs no check.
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
    // The piece starts from a std::string because lineAcross + teeDown alone would add two chars
    // as integers. The tees land in columns 3 and 18, above the vertical lines of row 7.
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

void clearStatusFields(Console& console) {
    for (const Field& field : everyField)
        writeField(console, field, "", white);
}

void showProgress(Console& console, int percent) {
    // The clamp keeps the bar within the 51 places between the ruler's "<" and ">".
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
    // One block stands for two percent, plus one so that 0% already shows a block. 50% gives 26
    // blocks, ending in column 27 under the middle crossing, and 100% gives 51, ending in column
    // 52 just before the ">".
    for (int block = 0; block < percent / 2 + 1; ++block)
        bar += std::string("`@") + shade;
    console.gotoXY(2, 23);
    writeColourText(console, bar, false);
}

void showNpcName(Console& console, const std::string& name) {
    writeField(console, nameField, name, yellow);
}

// The text stays up until clearStatusFields blanks it, as nothing here removes it when a fight
// ends.
void showPowerMove(Console& console) {
    writeField(console, powerMoveField, "P O W E R  M O V E", lightRed);
}

void showFlirting(Console& console, const std::string& text) {
    writeField(console, flirtingField, text, yellow);
}

void showAttacking(Console& console, const std::string& monsterName) {
    writeField(console, attackingField, monsterName, yellow);
}

void showBuying(Console& console, const std::string& text) {
    writeField(console, buyingField, text, yellow);
}

void showHisStats(Console& console, long long hitPoints) {
    writeNumberField(console, hisStatsField, hitPoints, yellow);
}

void showAttackHp(Console& console, long long hitPoints) {
    writeNumberField(console, attackHpField, hitPoints, yellow);
}

// Magic and bank messages share this field, so the later one replaces the earlier.
void showOther(Console& console, const std::string& text, int colour) {
    writeField(console, otherField, text, colour);
}

void StatusScreen::nightStarted() {
    drawStatusFrame(console_);
    showProgress(console_, 0);
}

// Blanks the name field as well, so it has to come before npcStarted, which writes the name. The
// progress bar is not a field and stays.
void StatusScreen::turnStarted() {
    clearStatusFields(console_);
}

void StatusScreen::npcStarted(int, const PlayerRecord& npc, int percentDone) {
    showProgress(console_, percentDone);
    showNpcName(console_, npc.name);
}

void StatusScreen::fight(FightKind kind, const std::string& opponent) {
    // Kept for blowStruck, which is not told the kind of fight. Only a monster's name is shown;
    // for other kinds the attacking field keeps what it had.
    fightKind_ = kind;
    if (kind == FightKind::monster) showAttacking(console_, opponent);
}

void StatusScreen::powerMove() {
    showPowerMove(console_);
}

// The forest and the dragon show the NPC's hit points after the other side's blow; player
// fights show only the opponent's.
void StatusScreen::blowStruck(Striker striker, long long npcHitPoints,
                              long long opponentHitPoints) {
    // Each blow updates one field. The kind comes from the last fight call, so that call must
    // precede the blows.
    if (striker == Striker::opponent && fightKind_ != FightKind::player)
        showHisStats(console_, npcHitPoints);
    else
        showAttackHp(console_, opponentHitPoints);
}

void StatusScreen::magicReceived(int) {
    showOther(console_, "Receiving Magic..." + std::string(40, ' '), lightMagenta);
}

void StatusScreen::bought(int, Item item, int number) {
    // With a one-digit number the armor text has 36 characters and the field holds 29, so
    // writeField cuts only trailing blanks.
    if (item == Item::armor)
        showBuying(console_,
                   "Bought Armor Number " + std::to_string(number) + std::string(15, ' '));
    else
        showBuying(console_, "Bought Weapon Number " + std::to_string(number) + "!");
}

void StatusScreen::flirted(int) {
    showFlirting(console_, "Got Laid..." + std::string(10, ' '));
}

void StatusScreen::banked(int, long long protectionPaid) {
    // Without a protection payment nothing is written, and the field keeps its earlier message.
    if (protectionPaid > 0) showOther(console_, "Deposited Money" + std::string(50, ' '), yellow);
}
