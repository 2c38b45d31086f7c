#ifndef TARNWICK_TESTS_FILESIZELIMIT_H
#define TARNWICK_TESTS_FILESIZELIMIT_H

#include <QtGlobal>

#include <csignal>
#include <sys/resource.h>

// A disk that fills up, for as long as this lives: no regular file of the
// process may grow past the limit. A write that would cross it writes what
// fits and fails after that (EFBIG, "File too large"), as a write to a full
// file system fails part-way. The signal the kernel sends with it is ignored.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        active = getrlimit(RLIMIT_FSIZE, &saved) == 0;
        rlimit limited = saved;
        limited.rlim_cur = rlim_t(bytes);
        active = active && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { lift(); }

    // The disk has room again.
    void lift()
    {
        if (active)
            setrlimit(RLIMIT_FSIZE, &saved);
        active = false;
        if (previousHandler != SIG_ERR)
            std::signal(SIGXFSZ, previousHandler);
        previousHandler = SIG_ERR;
    }

    bool isActive() const { return active; }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved {};
    bool active = false;
    void (*previousHandler)(int) = SIG_ERR;
};

#endif
