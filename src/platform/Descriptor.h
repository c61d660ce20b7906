#pragma once

#include <cstddef>

namespace platform {

// Owns a file descriptor and closes it when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }

    // Closes now and tells whether the close went well (errno says why not):
    // for a file just written, a failed close can mean lost data.
    bool reset();
    // Closes what it held and owns fd from now on.
    void adopt(int fd)
    {
        reset();
        m_fd = fd;
    }

private:
    int m_fd;
};

// Writes all of `size` bytes, resuming after interrupts and short writes;
// false with errno set when the system refused.
bool writeAll(int fd, const char *data, size_t size);

} // namespace platform
