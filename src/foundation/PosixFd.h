#pragma once
// A file descriptor closed when it goes out of scope.
#include <unistd.h>

class TFd {
public:
    explicit TFd(int AFd = -1) : m_fd(AFd) {}
    ~TFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int get() const { return m_fd; }
    // Forgets a descriptor closed elsewhere.
    void release() { m_fd = -1; }
    void reset(int AFd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = AFd;
    }

private:
    int m_fd;
};
