/*
 * Queues table lines as the texts they arrived in and caps the total at the bound by trimming the
 * oldest. A partly consumed front chunk is tracked by a character offset, so lines are cut out
 * without rewriting the stored text. Both take and dropOldest walk chunks from the front and keep
 * the count of held lines in step.
 */
#include "data/TableLineQueue.h"

TableLineQueue::TableLineQueue(int bound)
    : bound(bound)
{
}

void TableLineQueue::push(const QString& text)
{
    // "a\nb" counts 2 lines; a trailing '\n' adds an empty line.
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    chunks.push_back({ text, lines });
    held += lines;
    if (held > bound)
        dropOldest(held - bound);
}

int TableLineQueue::pastLines(const QString& text, int from, int count)
{
    int at = from;
    for (int i = 0; i < count; ++i)
        at = text.indexOf(QLatin1Char('\n'), at) + 1;
    return at;
}

void TableLineQueue::dropOldest(int count)
{
    while (count > 0 && !chunks.empty()) {
        Chunk& front = chunks.front();
        const int dropped = qMin(count, front.lines);
        held -= dropped;
        count -= dropped;
        if (dropped == front.lines) {
            chunks.pop_front();
            frontOffset = 0;
        } else {
            // Only the offset advances; the chunk text stays as it was.
            frontOffset = pastLines(front.text, frontOffset, dropped);
            front.lines -= dropped;
        }
    }
}

QString TableLineQueue::take(int count, int* taken)
{
    QString out;
    *taken = 0;
    while (*taken < count && !chunks.empty()) {
        Chunk& front = chunks.front();
        const int lines = qMin(count - *taken, front.lines);
        // Joins chunks; within a chunk the stored '\n's remain.
        if (*taken > 0)
            out += QLatin1Char('\n');
        if (lines == front.lines) {
            // The whole rest of the chunk: shared, not copied, when nothing of it went yet.
            if (frontOffset == 0 && out.isEmpty())
                out = front.text;
            else
                out += front.text.midRef(frontOffset);
            chunks.pop_front();
            frontOffset = 0;
        } else {
            const int end = pastLines(front.text, frontOffset, lines);
            // The minus one drops the final '\n': "a\nb\nc" taking 2 gives end 4, "a\nb", offset
            // 4.
            out += front.text.midRef(frontOffset, end - 1 - frontOffset);
            frontOffset = end;
            front.lines -= lines;
        }
        *taken += lines;
        held -= lines;
    }
    return out;
}

void TableLineQueue::clear()
{
    chunks.clear();
    frontOffset = 0;
    held = 0;
}
