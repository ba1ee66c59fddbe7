#pragma once
// The bytes a script wrote, collected as they arrive.

#include <QByteArray>
#include <QByteArrayView>

namespace runner {

// A growable byte buffer mapped directly from the system.
// NOTE: collecting a lot of output is bound by page faults rather than by copying (on some
// virtual machines each 4 KiB fault costs microseconds), so the mapping asks for transparent
// huge pages and grows with mremap, which moves pages instead of copying them.
class OutputBuffer {
public:
    OutputBuffer() = default;
    ~OutputBuffer();
    OutputBuffer(OutputBuffer &&other) noexcept;
    OutputBuffer &operator=(OutputBuffer &&other) noexcept;
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    // Makes room for at least n more bytes after the end; false when no memory is left.
    bool reserveMore(qsizetype n);
    // Where the next bytes go (spare() of them fit), then commit(count) to keep them.
    char *end() { return m_data + m_size; }
    qsizetype spare() const { return m_capacity - m_size; }
    void commit(qsizetype n) { m_size += n; }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArrayView view() const { return {m_data, m_size}; }
    QByteArray toByteArray() const { return view().toByteArray(); }

private:
    void release();

    char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

} // namespace runner
