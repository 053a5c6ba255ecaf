/*
 * Throws failures as typed errors that carry the operation, the file, a code and a detail, and
 * turns a caught one into a line on stderr and an exit status. The code is an errno value or a
 * chosen exit code, and ioErrorExit treats both alike.
 */
#include "io_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void throwIoError(const std::string& operation, const std::string& file) {
    // errno must still be that of the failed call, so nothing that may change it belongs in
    // between. EIO stands in when none was set.
    int code = errno != 0 ? errno : EIO;
    throw IoError{operation, file, code, std::strerror(code)};
}

void throwIoError(const std::string& operation, const std::string& file, int code,
                  const std::string& detail) {
    throw IoError{operation, file, code, detail};
}

void throwParseError(const std::string& operation, const std::string& file,
                     const std::string& detail, int exitCode) {
    throw ParseError{{operation, file, exitCode, detail}};
}

void throwCapacityError(const std::string& operation, const std::string& file,
                        const std::string& detail) {
    throw CapacityError{{operation, file, exitTooLarge, detail}};
}

void throwRefusedFile(const std::string& operation, const std::string& file,
                      const std::string& detail, int exitCode) {
    throw RefusedFile{{operation, file, exitCode, detail}};
}

std::string ioErrorText(const IoError& error) {
    return error.operation + " " + error.file + ": " + error.detail;
}

int ioErrorExit(const IoError& error) {
    // An exit status commonly keeps only eight bits; a code of 256 would end as 0, which means
    // success, so it becomes 1.
    int code = error.code & 0xFF;
    return code == 0 ? 1 : code;
}

int reportIoError(const std::string& program, const IoError& error) {
    reportLine(program, ioErrorText(error));
    return ioErrorExit(error);
}

std::string printableText(std::string_view text) {
    std::string shown(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return shown;
}

void reportLine(const std::string& program, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), printableText(text).c_str());
    std::fflush(stderr);
}
