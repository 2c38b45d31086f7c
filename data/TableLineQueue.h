#ifndef TARNWICK_DATA_TABLELINEQUEUE_H
#define TARNWICK_DATA_TABLELINEQUEUE_H

#include <QString>

#include <deque>

// Lines on their way into a text table, oldest first, held as the texts they
// were handed over in (a text of several lines has them joined by '\n'). It
// holds at most its bound of lines and drops the oldest beyond it: the table
// keeps no more than that, so they would only be trimmed from it again.
class TableLineQueue
{
public:
    explicit TableLineQueue(int bound);

    // Adds the lines of text, one per '\n'-separated part (an empty text is one empty line).
    void push(const QString& text);
    // Takes out up to count of the oldest lines, joined by '\n'; their number
    // goes to *taken (0, and an empty text, when the queue is empty).
    QString take(int count, int* taken);
    void clear();

    int size() const { return held; }
    bool isEmpty() const { return held == 0; }

private:
    struct Chunk
    {
        QString text;
        int lines;   // not yet taken or dropped
    };
    void dropOldest(int count);
    // The position just past the count-th '\n' from position from; the text
    // holds at least that many.
    static int pastLines(const QString& text, int from, int count);

    std::deque<Chunk> chunks;
    int frontOffset = 0;   // characters of the front chunk already taken or dropped
    int held = 0;
    int bound;
};

#endif
