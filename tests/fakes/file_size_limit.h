#pragma once

#include <csignal>

#include <sys/resource.h>

// For its lifetime the process may write no file beyond bytes, as on a disk that is full: a write
// past it fails (EFBIG) instead of raising SIGXFSZ. The limit and the signal's handling before are
// put back at the end.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        FSet = ::getrlimit(RLIMIT_FSIZE, &FBefore) == 0;
        FSignalBefore = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = FBefore;
        small.rlim_cur = bytes;
        FSet = FSet && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~TFileSizeLimit() {
        if (FSet) {
            ::setrlimit(RLIMIT_FSIZE, &FBefore);
        }
        std::signal(SIGXFSZ, FSignalBefore);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

    // Whether the limit is in force.
    bool Set() const { return FSet; }

private:
    rlimit FBefore{};
    void (*FSignalBefore)(int) = SIG_DFL;
    bool FSet = false;
};
