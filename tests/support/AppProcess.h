#ifndef TARNWICK_TESTS_APPPROCESS_H
#define TARNWICK_TESTS_APPPROCESS_H

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Starts the application program as a user starts it, offscreen, in the
// environment given, with its own home and working folder; the caller waits
// for it to start. Needs TARNWICK_APP_BINARY, which every test program has.
inline void startApplication(QProcess& app, QProcessEnvironment env, const QString& home, const QString& work)
{
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(work);
    app.setProgram(QStringLiteral(TARNWICK_APP_BINARY));
    app.start();
}

#endif
