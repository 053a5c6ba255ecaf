#pragma once
// Chromium in headless mode for the web site's tests: its own --dump-dom and --screenshot,
// and its DevTools protocol over a pipe (--remote-debugging-pipe) for what a page asks for
// and how wide it lays out. No client library: the protocol's messages are read as text.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// The browser to use: $BREVOCK_CHROMIUM, else chromium (or chromium-browser, google-chrome)
// on the PATH; empty when there is none.
std::string findChromium();

// Runs the browser headless on one URL with extra switches; returns its standard output.
// Throws std::runtime_error when it fails or takes more than a minute.
std::string runHeadless(const std::string& browser, const std::string& profile,
                        const std::vector<std::string>& switches, const std::string& url);

// A PNG file's size and how much of it is drawn.
struct PictureFacts {
    int width = 0, height = 0;
    double drawnShare = 0;   // pixels of another colour than the top left one
    std::size_t colours = 0; // distinct colours (counted up to 1000)
};
// Throws std::runtime_error for a file that is not an 8-bit RGB or RGBA PNG.
PictureFacts pictureFacts(const std::string& pngPath);

// The bytes of a base64 text (a screenshot DevTools sends); throws std::runtime_error for a
// character outside the alphabet.
std::string fromBase64(const std::string& text);

// The string values of every "key":"..." in a JSON text, escapes undone for quotes and
// backslashes.
std::vector<std::string> jsonStrings(const std::string& json, const std::string& key);

class DevTools {
  public:
    DevTools(const std::string& browser, const std::string& profile);
    ~DevTools();
    DevTools(const DevTools&) = delete;
    DevTools& operator=(const DevTools&) = delete;

    // Sends one command and returns its answer; throws on an error answer or a timeout.
    std::string call(const std::string& method, const std::string& params = "{}",
                     const std::string& session = "");
    // Waits for an event of that method among those not yet looked at.
    std::string waitForEvent(const std::string& method);
    // Every event received since the last clearEvents().
    const std::vector<std::string>& events() const { return events_; }
    void clearEvents() {
        events_.clear();
        looked_ = 0;
    }

  private:
    std::string readMessage();
    pid_t child_ = -1;
    int toBrowser_ = -1, fromBrowser_ = -1;
    int nextId_ = 1;
    std::string buffer_;
    std::vector<std::string> events_;
    std::size_t looked_ = 0;
};
