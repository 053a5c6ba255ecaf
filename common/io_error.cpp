#include "io_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void throwIoError(const std::string& operation, const std::string& file) {
    int code = errno != 0 ? errno : EIO;
    throw IoError{operation, file, code, std::strerror(code)};
}

void throwIoError(const std::string& operation, const std::string& file, int code,
                  const std::string& detail) {
    throw IoError{operation, file, code, detail};
}

int reportIoError(const std::string& program, const IoError& error) {
    std::fprintf(stderr, "%s: %s %s: %s\n", program.c_str(), error.operation.c_str(),
                 error.file.c_str(), error.detail.c_str());
    std::fflush(stderr);
    int code = error.code & 0xFF;
    return code == 0 ? 1 : code;
}

int reportEndOfInput(const std::string& program) {
    std::fprintf(stderr, "%s: end of input, nothing more to read\n", program.c_str());
    std::fflush(stderr);
    return 3;
}
