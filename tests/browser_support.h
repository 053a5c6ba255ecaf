#pragma once
// What the web site's browser tests share: looks into a page's text, and a page laid out in
// Chromium at a width.

#include "chromium.h"

#include <cstddef>
#include <string>
#include <vector>

// How often piece stands in text.
std::size_t occurrences(const std::string& text, const std::string& piece);
// The pieces between open and close, in order.
std::vector<std::string> between(const std::string& text, const std::string& open,
                                 const std::string& close);

// A page laid out at a width, as the browser measures it, and its screenshot.
struct Layout {
    int scrollWidth = 0, clientWidth = 0;
    int sidewaysBoxes = 0; // boxes inside the page that scroll sideways
    PictureFacts picture;
};
Layout layOut(DevTools& browser, const std::string& session, const std::string& url, int width,
              int height, const std::string& png);
// A page of its own in the browser, for layOut.
std::string openSession(DevTools& browser);
