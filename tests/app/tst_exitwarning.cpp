/*
 * Checks the exit question dialog: its form as built, what clicking Ok or Cancel emits, and how
 * its answer reaches an AppConfig connected to it. Each test makes a fresh ExitWarning, shows it
 * and waits until it is exposed, sets the check box, then clicks a standard button found through
 * the box by object name. Emissions are counted with QSignalSpy, and the configuration test also
 * inspects the file on disk.
 */
#include "app/AppConfig.h"
#include "app/ExitWarning.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {
// Looks the box up by object name, giving null if the form has no child of that name.
QCheckBox* checkBox(ExitWarning& question)
{
    return question.findChild<QCheckBox*>(QStringLiteral("exitCheckBox"));
}

// The button box lookup is dereferenced at once, so the form must contain a child named buttonBox.
QAbstractButton* button(ExitWarning& question, QDialogButtonBox::StandardButton which)
{
    return question.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which);
}

// Waiting for exposure puts the dialog on screen before a click, so the later isVisible checks
// show that the click really hid it.
void showQuestion(ExitWarning& question)
{
    question.show();
    QVERIFY(QTest::qWaitForWindowExposed(&question));
}
} // namespace

class ExitWarningTest : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        ExitWarning question;
        QCOMPARE(question.objectName(), QString("ExitWarning"));
        QCOMPARE(question.windowTitle(), QString("Dialog"));
        QCOMPARE(question.size(), QSize(184, 83));
        QVERIFY(question.findChild<QVBoxLayout*>(QStringLiteral("verticalLayout")));
        QCOMPARE(question.findChild<QLabel*>(QStringLiteral("label"))->text(),
                 QString("Are you sure you want to quit?"));
        QCOMPARE(checkBox(question)->text(), QString("Don't show this warning again"));
        // The box starts unchecked, so by default the warning keeps being shown.
        QVERIFY(!checkBox(question)->isChecked());
        auto* buttons = question.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QCOMPARE(buttons->orientation(), Qt::Horizontal);
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    }

    void okSendsTheBox_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::newRow("ask again") << false;
        QTest::newRow("don't ask again") << true;
    }
    void okSendsTheBox()
    {
        QFETCH(bool, checked);
        ExitWarning question;
        // exitChecked carries one argument, the box state, read back below as answers.at(0).at(0).
        QSignalSpy answers(&question, &ExitWarning::exitChecked);
        showQuestion(question);
        checkBox(question)->setChecked(checked);

        button(question, QDialogButtonBox::Ok)->click();

        QCOMPARE(answers.count(), 1);
        // For the row "don't ask again" the box is checked, so the single emission carries true.
        QCOMPARE(answers.at(0).at(0).toBool(), checked);
        QVERIFY(!question.isVisible());
        QCOMPARE(question.result(), int(QDialog::Accepted));
    }

    void cancelOnlyHides()
    {
        ExitWarning question;
        QSignalSpy answers(&question, &ExitWarning::exitChecked);
        showQuestion(question);
        checkBox(question)->setChecked(true);

        button(question, QDialogButtonBox::Cancel)->click();

        // Cancel emits nothing even with the box checked, so a cancelled quit never reaches the
        // setting.
        QCOMPARE(answers.count(), 0);
        QVERIFY(!question.isVisible());
    }

    // Wired to the configuration as the main window wires it: only a changed
    // box rewrites the file, and the answer always lets the application quit.
    void answerReachesTheFile_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("written");
        QTest::newRow("unchanged") << false << false;
        QTest::newRow("don't ask again") << true << true;
    }
    void answerReachesTheFile()
    {
        QFETCH(bool, checked);
        QFETCH(bool, written);
        QTemporaryDir dir;
        AppConfig config(dir.path());
        // readConfig leaves a file in the temporary folder; removing it next means any file found
        // after the click was written by onExit.
        config.readConfig();
        const QString path = config.configFilePath();
        QVERIFY(QFile::remove(path));
        ExitWarning question;
        connect(&question, &ExitWarning::exitChecked, &config, &AppConfig::onExit);
        QSignalSpy ok(&config, &AppConfig::okToExit);
        showQuestion(question);
        checkBox(question)->setChecked(checked);

        button(question, QDialogButtonBox::Ok)->click();

        QCOMPARE(ok.count(), 1);
        QCOMPARE(config.appProp()->skipExitWarning, checked);
        // Only the checked row makes the file reappear.
        QCOMPARE(QFile::exists(path), written);
        if (written) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The spaces around the attribute make the match fail if the value differs or sits at
            // another position in its tag.
            QVERIFY(file.readAll().contains(" Show_Exit_Warning=\"1\" "));
        }
    }
};

TARNWICK_TEST_MAIN(ExitWarningTest)

#include "tst_exitwarning.moc"
