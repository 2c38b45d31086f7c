#ifndef TARNWICK_BENCH_BENCHSUPPORT_H
#define TARNWICK_BENCH_BENCHSUPPORT_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

// A throw-away HOME for a benchmark program: the store writes under the
// application-data folder, which must stay out of the real home. Make it
// before the application object.
class BenchHome
{
public:
    BenchHome()
        : dir(QDir::tempPath() + QStringLiteral("/tarnwick-bench-XXXXXX"))
    {
        qputenv("HOME", dir.path().toLocal8Bit());
        qunsetenv("XDG_DATA_HOME");
    }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// The yardstick of the file benchmarks: the bytes written to a fresh file
// with one QFile::write. Seconds, from open to close.
inline double rawWriteSeconds(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    const auto begin = std::chrono::steady_clock::now();
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.close();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

#endif
