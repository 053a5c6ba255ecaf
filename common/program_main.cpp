#include "program_main.h"

#include "console.h"
#include "io_error.h"
#include "system.h"

#include <cstdio>
#include <exception>

int runProgram(const std::string& program, Console& console, const std::function<void()>& body,
               ProgramOutcome* outcome) {
    // A file-size limit must fail the write that passes it, which is then reported, instead
    // of killing the program silently with a half-written file.
    ignoreFileSizeSignal();
    ProgramOutcome ended;
    try {
        body();
    } catch (const ProgramExit& stop) {
        for (const ShownLine& line : stop.shown) {
            if (line.colour != ShownLine::keepColour) console.setTextColour(line.colour);
            console.writeLine(line.text);
        }
        ended = {stop.code, stop.reason, stop.strictCode};
    } catch (const IoError& error) {
        ended = {ioErrorExit(error), ioErrorText(error)};
    } catch (const EndOfInput&) {
        ended = {exitEndOfInput, "end of input, nothing more to read"};
    } catch (const std::exception& error) {
        ended = {internalErrorExit, std::string("internal error: ") + error.what()};
    }
    console.flush();
    if (!ended.line.empty()) reportLine(program, ended.line);
    if (outcome != nullptr) *outcome = ended;
    return ended.code;
}
