// The floor for a Qt Widgets program: one window and nothing else. With --clock the window also
// shows the time, refreshed once a second, as TALVEN's window does; that is the least a program
// with TALVEN's visible duties can cost.

#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool clock = argc > 1 && std::strcmp(argv[1], "--clock") == 0;

    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.setFixedSize(341, 132);
    QLabel label(&window);
    label.setGeometry(8, 8, 120, 16);
    QTimer timer;
    if (clock) {
        QObject::connect(&timer, &QTimer::timeout, &label,
                         [&label] { label.setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); });
        timer.start(1000);
    }
    window.show();
    return app.exec();
}
