// The floor for a Qt Widgets program: one window and nothing else. With --clock the window also
// shows the time, refreshed once a second, as TALVEN's window does; that is the least a program
// with TALVEN's visible duties can cost. With --form it also holds the controls TALVEN's window
// holds (seven labels, an edit field with the focus, an editable list, a box, two buttons): the
// same widgets, without TALVEN's work.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bool clock = false;
    bool form = false;
    for (int i = 1; i < argc; ++i) {
        clock = clock || std::strcmp(argv[i], "--clock") == 0;
        form = form || std::strcmp(argv[i], "--form") == 0;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.setFixedSize(341, 132);
    QLabel label(&window);
    label.setGeometry(8, 8, 120, 16);
    if (form) {
        const char* const captions[] = {"Зав №:", "Не определен", "Модель:", "Не определена", "Мониторить директорию:",
                                        "Мониторить порт:"};
        int left = 8;
        for (const char* caption : captions) {
            auto* text = new QLabel(QString::fromUtf8(caption), &window);
            text->move(left, 37);
            left += 40;
        }
        auto* edit = new QLineEdit(&window);
        edit->setGeometry(163, 34, 121, 21);
        (new QPushButton(QStringLiteral("..."), &window))->setGeometry(290, 34, 17, 21);
        auto* ports = new QComboBox(&window);
        ports->setEditable(true);
        ports->addItems({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")});
        ports->setGeometry(163, 61, 144, 21);
        (new QCheckBox(QString::fromUtf8("стартовать в скрытом режиме"), &window))->setGeometry(8, 102, 175, 17);
        (new QPushButton(QStringLiteral("Exit"), &window))->setGeometry(256, 96, 75, 25);
        edit->setFocus();
    }
    QTimer timer;
    if (clock) {
        QObject::connect(&timer, &QTimer::timeout, &label,
                         [&label] { label.setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); });
        timer.start(1000);
    }
    window.show();
    return app.exec();
}
