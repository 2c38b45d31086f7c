// Renders each SVG of a source folder into a PNG of the same name in an output
// folder, at the size the SVG's width and height give (the icons are drawn at
// the size they are shown).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 3) {
        err << "usage: render_icons <svg folder> <png folder>\n";
        return 2;
    }
    const QDir in(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    int failures = 0;
    for (const QString& name : in.entryList({ QStringLiteral("*.svg") }, QDir::Files, QDir::Name)) {
        QSvgRenderer svg(in.filePath(name));
        if (!svg.isValid()) {
            err << "render_icons: not a valid SVG: " << name << "\n";
            ++failures;
            continue;
        }
        QImage image(svg.defaultSize(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        const QString target = out.filePath(name.left(name.size() - 4) + QStringLiteral(".png"));
        if (!image.save(target, "PNG")) {
            err << "render_icons: cannot write " << target << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
