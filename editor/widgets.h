#pragma once
// The pieces every editor screen is made of: colour lines, the blue entry field, menus drawn
// from a table, yes/no keys, pauses, number entries, and the cursor over a list of texts.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class Console;

constexpr int enterKey = 13;
// Enter is 13 from a raw terminal and 10 from piped keys.
bool isEnter(int key);
int upperKey(int key);
// A command key of a screen, upper-cased. Keys that mean nothing on the screen (arrows,
// function keys, refused characters) are passed over; on a paged screen Left, Up and Page Up
// page back as "<", and Right, Down and Page Down page on as ">".
int readCommandKey(Console& console, bool paged = false);

// Writes text holding colour codes at the cursor and ends the line; the last colour stays.
void writeColourLine(Console& console, std::string_view text);

struct FieldEntry {
    bool made = false; // false when Enter was the first key
    std::string text;
};
// The field entry of every editor: the value shown on blue, then either Enter (no entry) or
// a first key that clears the field and starts a line of up to 255 characters, which
// backspace can take back to nothing.
FieldEntry editInPlace(Console& console, int column, int row, std::string_view shown,
                       int trailingBlanks, int eraseWidth);

// A menu drawn from a table: each line's key, its label, an empty line before it when it
// starts a group, and what the key does.
struct MenuLine {
    char key;
    const char* label;
    bool groupStart;
    std::function<void()> action;
};
// Draws the lines; reads one key, upper-cased, and runs the action of its line. Returns the
// key, or 0 when no line has it.
void drawMenuLines(Console& console, const std::vector<MenuLine>& lines);
int runMenuKey(Console& console, const std::vector<MenuLine>& lines);

// One key: true for Y in either case.
bool askYesNo(Console& console);
// Writes the lines of a pause ("<< MORE >>" and its kind) and waits for Enter.
void pauseForEnter(Console& console, const std::vector<std::string>& lines);
// A notice: an empty line (unless the notice opens the screen), the notice's lines, an empty
// line and "<< MORE >>", then Enter.
void pauseForMore(Console& console, const std::vector<std::string>& notice,
                  bool emptyLineFirst = true);
// A line prompt: the prompt at the cursor, then a line of up to 255 characters.
std::string promptLine(Console& console, std::string_view prompt = "> ");

// The keys of a screen of fifteen numbered lines: 1 to 9, then A to F. 0 for any other key.
int lineOfKey(int key);
char keyOfLine(int line);

// The low 8 bits of a typed whole number, as the one-byte settings keep it.
std::optional<std::uint8_t> lowByteEntry(std::string_view text);
// A typed whole number that fits a 16-bit signed field; none for anything outside it.
std::optional<std::int16_t> signed16Entry(std::string_view text);

// What a new entry of a list editor holds until the sysop types over it.
constexpr const char* newListEntry = "FILL ME IN";

// The list screens of the reply, random-mail and phrase editors: items shown a page at a
// time. With a page of one item the page is the item's number. A list may have a place before
// its first page (the reply editor's default reply is place 0); the phrase editor shows place
// 0 while its list is empty. Texts typed into the list are cut to textLimit characters, and
// the list holds at most capacity items.
template <typename Item> struct ListScreen {
    std::vector<Item> items;
    int current = 1; // the page shown
    std::size_t capacity = 255;
    std::size_t textLimit = 70;
    int pageSize = 1;
    int firstPlace = 1; // 0 when the screen has a place before the first page
};
using TextList = ListScreen<std::string>;
// A text as the list keeps it: cut to its limit.
std::string textWithinLimit(const TextList& list, std::string_view text);

template <typename Item> int itemCount(const ListScreen<Item>& list) {
    return static_cast<int>(list.items.size());
}
template <typename Item> bool listFull(const ListScreen<Item>& list) {
    return list.items.size() >= list.capacity;
}
// The number of the item in the current page's first place.
template <typename Item> int firstOnPage(const ListScreen<Item>& list) {
    return list.pageSize * (list.current - 1) + 1;
}
// Next and previous step a page and stop at the ends: the last page that holds an item, and
// the first place.
template <typename Item> void nextItem(ListScreen<Item>& list) {
    if (itemCount(list) > list.pageSize * list.current) ++list.current;
}
template <typename Item> void previousItem(ListScreen<Item>& list) {
    if (list.current > list.firstPlace) --list.current;
}
// Steps on to the page after the current one even before it holds an item, while the list
// has room for it.
template <typename Item> void openNextPage(ListScreen<Item>& list) {
    if (list.current * list.pageSize < static_cast<int>(list.capacity)) ++list.current;
}
// Adds an item at the end and shows its page; false when the list is full. A text is cut to
// the limit.
template <typename Item> bool appendItem(ListScreen<Item>& list, std::type_identity_t<Item> item) {
    if (listFull(list)) return false;
    if constexpr (std::is_same_v<Item, std::string>) item = textWithinLimit(list, item);
    list.items.push_back(std::move(item));
    list.current = (itemCount(list) - 1) / list.pageSize + 1;
    return true;
}
// Appends as above; a full list says so in a notice instead.
template <typename Item>
bool insertItem(Console& console, ListScreen<Item>& list, std::type_identity_t<Item> item,
                const std::string& fullNotice) {
    if (appendItem(list, std::move(item))) return true;
    pauseForMore(console, {fullNotice});
    return false;
}
// Removes item n when there is one; the items behind it move up. What the screen shows next
// is the screen's own choice.
template <typename Item> bool removeItem(ListScreen<Item>& list, long long n) {
    if (n < 1 || n > itemCount(list)) return false;
    list.items.erase(list.items.begin() + (n - 1));
    return true;
}
// Replaces text n by a non-empty entry, cut to the limit; a text past the end is left alone.
void replaceItem(TextList& list, int n, std::string_view text);

// What a list screen made of a command key.
enum class ListKey {
    passed, // not one of the screen's own: "<" and ">" page back and on, others do nothing
    done,
    leave,
};
// Draws the screen and reads a command key, the arrow and page keys paging as "<" and ">",
// until the screen's keys say leave.
template <typename Item>
void runListScreen(Console& console, ListScreen<Item>& list, const std::function<void()>& draw,
                   const std::function<ListKey(int key)>& onKey) {
    for (;;) {
        draw();
        int key = readCommandKey(console, true);
        ListKey step = onKey(key);
        if (step == ListKey::leave) return;
        if (step != ListKey::passed) continue;
        if (key == '>') nextItem(list);
        if (key == '<') previousItem(list);
    }
}
