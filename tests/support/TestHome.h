#ifndef TARNWICK_TESTS_TESTHOME_H
#define TARNWICK_TESTS_TESTHOME_H

#include <QString>
#include <QTemporaryDir>

// A throw-away HOME for one test program, so that Documents, the log file and
// the application-data folder never touch the real home folder.
class TestHome
{
public:
    TestHome();
    QString path() const { return dir.path(); }
    QString documents() const;

private:
    QTemporaryDir dir;
};

#endif
