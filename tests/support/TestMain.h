#ifndef TARNWICK_TESTS_TESTMAIN_H
#define TARNWICK_TESTS_TESTMAIN_H

#include "support/TestHome.h"

#include <QApplication>
#include <QtTest>

// The programs that build the application's panels (tests/CMakeLists.txt
// says which) use its font stand-ins, as the program does; below ui nothing
// is shown, and ui is not linked.
#ifdef TARNWICK_TEST_WIDGETS
#include "ui/FontSubstitutions.h"
#define TARNWICK_TEST_FONTS() FontSubstitutions::install()
#else
#define TARNWICK_TEST_FONTS() ((void)0)
#endif

// The main of every test program: a throw-away HOME, the application's font
// stand-ins where it has widgets, then the test object.
#define TARNWICK_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv)                                                                     \
    {                                                                                                   \
        TestHome home;                                                                                  \
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")     \
                                                                         : qgetenv("QT_QPA_PLATFORM")); \
        QApplication app(argc, argv);                                                                   \
        TARNWICK_TEST_FONTS();                                                                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                        \
        TestObject tc;                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                      \
        return QTest::qExec(&tc, argc, argv);                                                           \
    }

#endif
