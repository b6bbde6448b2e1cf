// Test helper: a visible top-level window with the given title, standing in
// for a window of another copy of the module. Lives until killed.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("janela"));
    w.resize(200, 100);
    w.show();
    return app.exec();
}
