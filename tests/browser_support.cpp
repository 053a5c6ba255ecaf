/*
 * Cuts pieces out of a page's text and drives a browser over the DevTools protocol to measure a
 * page. openSession makes a blank tab and returns the session id that layOut needs in its calls.
 * layOut then sets the window size, loads the address, asks the page for its widths and saves a
 * screenshot, in that order, since each step works on what the one before left in the tab.
 */
#include "browser_support.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    // Moves on by one character, so overlapping finds count: "aa" stands twice in "aaa".
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

std::vector<std::string> between(const std::string& text, const std::string& open,
                                 const std::string& close) {
    std::vector<std::string> pieces;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        std::size_t start = at + open.size(), end = text.find(close, start);
        // An opening without its close ends the search; the pieces found so far are kept.
        if (end == std::string::npos) break;
        pieces.push_back(text.substr(start, end - start));
        at = end;
    }
    return pieces;
}

Layout layOut(DevTools& browser, const std::string& session, const std::string& url, int width,
              int height, const std::string& png) {
    browser.call("Emulation.setDeviceMetricsOverride",
                 "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                     ",\"deviceScaleFactor\":1,\"mobile\":" + (width < 600 ? "true" : "false") +
                     "}",
                 session);
    // Dropped before navigating, so that the load event waited for below is this page's and not an
    // earlier one's.
    browser.clearEvents();
    browser.call("Page.navigate", "{\"url\":\"" + url + "\"}", session);
    browser.waitForEvent("Page.loadEventFired");
    std::string facts =
        browser.call("Runtime.evaluate",
                     "{\"expression\":\"const root = document.documentElement; [root.scrollWidth, "
                     "root.clientWidth, [...document.querySelectorAll('body *')].filter(e => "
                     "e.scrollWidth > e.clientWidth && getComputedStyle(e).overflowX != 'visible')"
                     ".length].join('|')\",\"returnByValue\":true}",
                     session);
    std::vector<std::string> values = jsonStrings(facts, "value");
    Layout layout;
    // The zeros of the untouched layout go back to the caller, along with a recorded failure that
    // shows the browser's reply.
    if (values.size() != 1) {
        ADD_FAILURE() << facts;
        return layout;
    }
    std::sscanf(values[0].c_str(), "%d|%d|%d", &layout.scrollWidth, &layout.clientWidth,
                &layout.sidewaysBoxes);
    std::string shot = browser.call("Page.captureScreenshot", "{\"format\":\"png\"}", session);
    writeFileBytes(png, fromBase64(jsonStrings(shot, "data").at(0)));
    layout.picture = pictureFacts(png);
    return layout;
}
// A page of its own in the browser, for layOut.
std::string openSession(DevTools& browser) {
    std::string target =
        jsonStrings(browser.call("Target.createTarget", "{\"url\":\"about:blank\"}"), "targetId")
            .at(0);
    // With flatten the tab's commands travel over the same connection, told apart by this session
    // id.
    std::string session =
        jsonStrings(browser.call("Target.attachToTarget",
                                 "{\"targetId\":\"" + target + "\",\"flatten\":true}"),
                    "sessionId")
            .at(0);
    // Without this the browser sends no Page.loadEventFired, for which layOut waits.
    browser.call("Page.enable", "{}", session);
    return session;
}
