/*
 * Keeps a growing run of bytes in one private anonymous mapping with a single owner. Moving a
 * buffer takes its address, size and capacity together and leaves the source empty, so no mapping
 * is released twice. Growing may move the mapping, so a pointer into it must be fetched again
 * after reserveMore.
 */
#include "runner/outputbuffer.h"

#include <algorithm>
#include <sys/mman.h>
#include <utility>

namespace runner {

namespace {
constexpr qsizetype kFirstCapacity = 1 << 20;
constexpr qsizetype kHugePage = 2 << 20;
} // namespace

OutputBuffer::~OutputBuffer() {
    release();
}

OutputBuffer::OutputBuffer(OutputBuffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

OutputBuffer &OutputBuffer::operator=(OutputBuffer &&other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void OutputBuffer::release() {
    if (m_data)
        ::munmap(m_data, static_cast<size_t>(m_capacity));
    m_data = nullptr;
    m_size = m_capacity = 0;
}

bool OutputBuffer::reserveMore(qsizetype n) {
    if (n <= spare())
        return true;
    // Written as a subtraction so that a huge n cannot overflow the sum; the cap also bounds the
    // doubling below.
    if (n > (qsizetype(1) << 46) - m_size)
        return false;
    qsizetype capacity = std::max(m_capacity, kFirstCapacity);
    // With 1,000,000 bytes held and 3,000,000 wanted, 1 MiB doubles twice to 4 MiB.
    while (capacity - m_size < n)
        capacity *= 2;

    void *p = m_data ? ::mremap(m_data, static_cast<size_t>(m_capacity),
                                static_cast<size_t>(capacity), MREMAP_MAYMOVE)
                     : ::mmap(nullptr, static_cast<size_t>(capacity), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // The fields are still unchanged and a failed mremap leaves the old mapping, so the collected
    // bytes survive.
    if (p == MAP_FAILED)
        return false;
    m_data = static_cast<char *>(p);
    m_capacity = capacity;
    if (m_capacity >= kHugePage)
        ::madvise(m_data, static_cast<size_t>(m_capacity), MADV_HUGEPAGE); // a hint only
    return true;
}

} // namespace runner
