#ifndef TARNWICK_TESTS_TESTMAIN_H
#define TARNWICK_TESTS_TESTMAIN_H

#include "support/TestHome.h"
#include "ui/FontSubstitutions.h"

#include <QApplication>
#include <QtTest>

// The main of every test program: a throw-away HOME, the application's font
// stand-ins, then the test object.
#define TARNWICK_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv)                                                                     \
    {                                                                                                   \
        TestHome home;                                                                                  \
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")     \
                                                                         : qgetenv("QT_QPA_PLATFORM")); \
        QApplication app(argc, argv);                                                                   \
        FontSubstitutions::install();                                                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                        \
        TestObject tc;                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                      \
        return QTest::qExec(&tc, argc, argv);                                                           \
    }

#endif
