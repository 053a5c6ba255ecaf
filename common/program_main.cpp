#include "program_main.h"

#include "console.h"
#include "io_error.h"

#include <csignal>
#include <cstdio>
#include <exception>

int runProgram(const std::string& program, Console& console, const std::function<void()>& body) {
    // A file-size limit must fail the write that passes it, which is then reported, instead
    // of killing the program silently with a half-written file.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        body();
    } catch (const ProgramExit& stop) {
        console.flush();
        return stop.code;
    } catch (const IoError& error) {
        console.flush();
        return reportIoError(program, error);
    } catch (const EndOfInput&) {
        console.flush();
        return reportEndOfInput(program);
    } catch (const std::exception& error) {
        console.flush();
        std::fprintf(stderr, "%s: internal error: %s\n", program.c_str(), error.what());
        return internalErrorExit;
    }
    console.flush();
    return 0;
}
