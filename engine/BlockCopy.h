#pragma once

#include <QtGlobal>

#include <memory>

class DestinationFile;
class SourceFile;

// Copies blocks from a source to the destination, each side's position
// advancing: by the kernel (copy_file_range) where it can, through a buffer
// of ours where it can't, and from then on for the rest of the run.
class BlockCopy
{
public:
    // How a block ended: how many bytes reached the destination, and which
    // side stopped it early, if any.
    struct Outcome
    {
        enum class Fault { None, Read, Write };
        qint64 copied = 0;
        Fault fault = Fault::None;
    };

    // Copies `count` bytes. Interrupted calls and short transfers are
    // retried; a source that ends before them is a read fault.
    Outcome copy(SourceFile &source, DestinationFile &destination, qint64 count);

private:
    Outcome copyWithBuffer(int from, int to, qint64 count, Outcome outcome);

    bool m_kernelCopy = true;
    std::unique_ptr<char[]> m_buffer;
};
