/*
 * Drives a Chromium browser for the tests and reads what it produces. A browser is either started
 * once for a single address, with its standard output collected, or kept running behind a pair of
 * pipes that carry DevTools messages. Both ways build their command line with the same helpers and
 * replace a forked child with the browser. On the pipes, commands and event waits draw on one
 * stream of messages, so events that arrive while an answer is awaited are kept for later. The
 * remaining functions decode results: PNG pictures, base64 text and strings inside JSON.
 */
#include "chromium.h"

#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::vector<std::string> headlessSwitches = {
    "--headless",       "--no-sandbox",
    "--disable-gpu",    "--disable-quic",
    "--no-first-run",   "--disable-background-networking",
    "--disable-sync",   "--disable-component-update",
    "--hide-scrollbars"};

// The browser's path comes first because execute takes the first argument as the program to run.
// The caller's switches follow the common ones, and the address is last.
std::vector<std::string> browserArguments(const std::string& browser, const std::string& profile,
                                          const std::vector<std::string>& switches,
                                          const std::string& url) {
    std::vector<std::string> arguments = {browser};
    arguments.insert(arguments.end(), headlessSwitches.begin(), headlessSwitches.end());
    arguments.push_back("--user-data-dir=" + profile);
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.push_back(url);
    return arguments;
}

// Runs in the forked child. argv points into the strings of arguments, which must stay alive until
// execv has replaced the process. execv returns only on failure, and _exit then ends the child
// without running the exit handlers it inherited from the test program.
[[noreturn]] void execute(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Waits for the child at most seconds; kills it after that.
int waitFor(pid_t child, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            throw std::runtime_error("the browser took more than " + std::to_string(seconds) +
                                     " seconds");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

// PNG stores its numbers with the highest byte first: 00 00 01 00 is 256. Each byte is widened
// before the shift, since a plain int could overflow at 24 bits.
std::uint32_t bigEndian(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The PNG predictor: picks whichever of left, above and above-left is closest to a + b - c. With
// 10, 20 and 15 the estimate is 15, so c wins. Ties must go to a first, then b, or the decoded
// pixels would differ from the encoded ones.
int paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

} // namespace

std::string findChromium() {
    // A path given in the environment is final: if it cannot be executed the result is empty, and
    // PATH is not searched instead.
    if (const char* given = std::getenv("BREVOCK_CHROMIUM"))
        return ::access(given, X_OK) == 0 ? given : "";
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin");
    std::vector<std::string> folderList;
    for (std::string folder; std::getline(folders, folder, ':');)
        folderList.push_back(folder);
    // Names are the outer loop, so a "chromium" in the last folder is preferred to a
    // "google-chrome" in the first.
    for (const char* name :
         {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"})
        for (const std::string& folder : folderList)
            if (::access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
    return "";
}

std::string runHeadless(const std::string& browser, const std::string& profile,
                        const std::vector<std::string>& switches, const std::string& url) {
    // mkstemp writes the real name over the X's, so this has to be a writable array. Output goes
    // to a file rather than a pipe because nothing reads while waitFor waits, and a full pipe
    // would block the browser.
    char outName[] = "/tmp/brevock-browser-XXXXXX";
    int outFd = ::mkstemp(outName);
    pid_t child = ::fork();
    if (child == 0) {
        int nothing = ::open("/dev/null", O_RDWR);
        ::dup2(nothing, 0);
        ::dup2(outFd, 1);
        ::dup2(nothing, 2);
        execute(browserArguments(browser, profile, switches, url));
    }
    int status = waitFor(child, 60);
    // Opened anew by name, so reading starts at the beginning and not at the offset where the
    // browser stopped writing.
    std::ifstream in(outName, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::close(outFd);
    ::unlink(outName);
    // Comes after the file is removed, so a failed exit leaves none behind. A browser ended by a
    // signal fails the first test, and one that could not be started arrives here with 127.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the browser failed on " + url);
    return out;
}

PictureFacts pictureFacts(const std::string& pngPath) {
    std::ifstream in(pngPath, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    // 33 bytes are the 8 of the signature and the 25 of the header chunk, so the fixed offsets
    // read below lie inside the file.
    if (file.size() < 33 || file.compare(1, 3, "PNG") != 0)
        throw std::runtime_error(pngPath + " is not a PNG file");
    PictureFacts facts;
    facts.width = static_cast<int>(bigEndian(bytes + 16));
    facts.height = static_cast<int>(bigEndian(bytes + 20));
    int depth = bytes[24], type = bytes[25], interlace = bytes[28];
    if (depth != 8 || (type != 2 && type != 6) || interlace != 0)
        throw std::runtime_error(pngPath + " is not an 8-bit RGB or RGBA picture");
    std::string compressed;
    // Starts after the signature. A chunk is a length, a four-letter type, the data and a
    // checksum, so it takes 12 bytes more than its data. The IDAT pieces are joined because
    // together they form one zlib stream.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t length = bigEndian(bytes + at);
        if (file.compare(at + 4, 4, "IDAT") == 0) compressed += file.substr(at + 8, length);
        at += 12 + length;
    }
    std::size_t pixelBytes = type == 2 ? 3 : 4;
    std::size_t stride = pixelBytes * static_cast<std::size_t>(facts.width);
    // Each row has one filter byte before its pixels: an RGB picture 100 wide has a stride of 300
    // and 301 raw bytes per row.
    std::vector<unsigned char> raw((stride + 1) * static_cast<std::size_t>(facts.height));
    uLongf rawSize = raw.size();
    if (::uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()),
                     compressed.size()) != Z_OK ||
        rawSize != raw.size())
        throw std::runtime_error(pngPath + " does not inflate to its size");
    std::vector<unsigned char> pixels(stride * static_cast<std::size_t>(facts.height));
    for (std::size_t row = 0; row < static_cast<std::size_t>(facts.height); ++row) {
        unsigned char filter = raw[row * (stride + 1)];
        // Undoes the row's filter by adding the prediction from bytes already decoded, so rows and
        // bytes must be taken in order. Neighbours outside the picture count as 0. The sum wraps
        // at 256: 250 plus a prediction of 10 gives 4.
        for (std::size_t i = 0; i < stride; ++i) {
            int x = raw[row * (stride + 1) + 1 + i];
            int a = i >= pixelBytes ? pixels[row * stride + i - pixelBytes] : 0;
            int b = row > 0 ? pixels[(row - 1) * stride + i] : 0;
            int c = row > 0 && i >= pixelBytes ? pixels[(row - 1) * stride + i - pixelBytes] : 0;
            int predicted = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? paeth(a, b, c)
                                          : 0;
            pixels[row * stride + i] = static_cast<unsigned char>(x + predicted);
        }
    }
    std::set<std::uint32_t> colours;
    std::size_t drawn = 0, count = static_cast<std::size_t>(facts.width) * facts.height;
    auto colourAt = [&](std::size_t pixel) {
        const unsigned char* p = &pixels[pixel * pixelBytes];
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    };
    for (std::size_t pixel = 0; pixel < count; ++pixel) {
        std::uint32_t colour = colourAt(pixel);
        // The top left pixel is taken as the background, and every pixel of another colour counts
        // as drawn. Alpha plays no part.
        if (colour != colourAt(0)) ++drawn;
        // The set stops growing at 1000, so a reported 1000 means that many colours or more.
        if (colours.size() < 1000) colours.insert(colour);
    }
    facts.drawnShare = count == 0 ? 0 : double(drawn) / double(count);
    facts.colours = colours.size();
    return facts;
}

std::string fromBase64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int held = 0;
    for (char c : text) {
        if (c == '=') break;
        std::size_t value = alphabet.find(c);
        if (value == std::string::npos) throw std::runtime_error("not base64");
        // held is the number of bits not yet given out. For "TW" the values 19 and 22 make 1238 in
        // 12 bits; shifting by the 4 left over gives 77, the letter M.
        bits = (bits << 6) | static_cast<unsigned>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xff);
        }
    }
    return bytes;
}

// Finds string values only, written without a space after the colon, at any depth and in the order
// of the text. A backslash is dropped and the character after it kept, so an escaped quote does
// not end the value.
std::vector<std::string> jsonStrings(const std::string& json, const std::string& key) {
    std::vector<std::string> values;
    std::string opening = "\"" + key + "\":\"";
    for (std::size_t at = json.find(opening); at != std::string::npos;
         at = json.find(opening, at + 1)) {
        std::string value;
        for (std::size_t i = at + opening.size(); i < json.size() && json[i] != '"'; ++i) {
            if (json[i] == '\\' && i + 1 < json.size()) ++i;
            value += json[i];
        }
        values.push_back(value);
    }
    return values;
}

DevTools::DevTools(const std::string& browser, const std::string& profile) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("no pipe for the browser");
    child_ = ::fork();
    if (child_ == 0) {
        // The protocol's pipe: the browser reads commands on 3 and writes on 4.
        int nothing = ::open("/dev/null", O_RDWR);
        ::dup2(nothing, 0);
        ::dup2(nothing, 1);
        ::dup2(nothing, 2);
        ::dup2(in[0], 3);
        ::dup2(out[1], 4);
        // Closes the pipe ends the browser does not need, but spares 3 and 4, which may be
        // original pipe numbers and now carry the protocol.
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd > 4) ::close(fd);
        execute(browserArguments(browser, profile, {"--remote-debugging-pipe"}, "about:blank"));
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent has closed the browser's two ends by now. If it kept the writing end, reading
    // would never report the end of the pipe after the browser is gone.
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
}

// Exceptions are caught here because one leaving a destructor would end the test program. The
// pipes are closed before the wait, and a browser still running after 10 seconds is killed by
// waitFor.
DevTools::~DevTools() {
    try {
        call("Browser.close");
    } catch (const std::runtime_error&) {
        // It may close its pipe before it answers.
    }
    ::close(toBrowser_);
    ::close(fromBrowser_);
    if (child_ > 0) {
        try {
            waitFor(child_, 10);
        } catch (const std::runtime_error&) {
        }
    }
}

// Messages end with a NUL byte. One read may bring part of a message or several, so whatever
// follows the first NUL stays in buffer_ for the next call. The 30 seconds limit each silence, not
// the whole message.
std::string DevTools::readMessage() {
    for (;;) {
        std::size_t end = buffer_.find('\0');
        if (end != std::string::npos) {
            std::string message = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return message;
        }
        pollfd waiting = {fromBrowser_, POLLIN, 0};
        if (::poll(&waiting, 1, 30000) <= 0)
            throw std::runtime_error("the browser said nothing for 30 seconds");
        char chunk[65536];
        ssize_t got = ::read(fromBrowser_, chunk, sizeof chunk);
        if (got <= 0) throw std::runtime_error("the browser closed its pipe");
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

// params must be complete JSON, as it is inserted unchanged. An empty session leaves out the
// sessionId.
std::string DevTools::call(const std::string& method, const std::string& params,
                           const std::string& session) {
    int id = nextId_++;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method +
                          "\",\"params\":" + params +
                          (session.empty() ? "" : ",\"sessionId\":\"" + session + "\"") + "}";
    message += '\0';
    if (::write(toBrowser_, message.data(), message.size()) != static_cast<ssize_t>(message.size()))
        throw std::runtime_error("cannot write to the browser");
    // The comma belongs to the match: without it, id 1 would also accept the answer to id 12.
    std::string answerHead = "{\"id\":" + std::to_string(id) + ",";
    for (;;) {
        std::string answer = readMessage();
        if (answer.rfind(answerHead, 0) == 0) {
            // Only an "error" directly after the id marks a failure; the same word deeper in a
            // result does not.
            if (answer.find("\"error\":") == answerHead.size())
                throw std::runtime_error(method + " failed: " + answer);
            return answer;
        }
        if (answer.rfind("{\"method\":", 0) == 0) events_.push_back(answer);
    }
}

// looked_ keeps its place between calls, so an event is returned once at most and those passed
// over are not looked at again. Events must therefore be awaited in the order they arrive. Those
// saved by call are searched before anything new is read.
std::string DevTools::waitForEvent(const std::string& method) {
    std::string head = "{\"method\":\"" + method + "\"";
    for (;;) {
        for (; looked_ < events_.size(); ++looked_)
            if (events_[looked_].rfind(head, 0) == 0) return events_[looked_++];
        std::string message = readMessage();
        if (message.rfind("{\"method\":", 0) == 0) events_.push_back(message);
    }
}
