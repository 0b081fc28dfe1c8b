// A Qt line edit that writes its text as a line to the file named by argv[2] at each Enter,
// and empties itself. Window title: argv[1].
#include <QApplication>
#include <QFile>
#include <QLineEdit>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::Append)) return 2;
  QLineEdit edit;
  edit.setWindowTitle(QString::fromUtf8(argv[1]));
  edit.setGeometry(120, 120, 700, 40);
  QObject::connect(&edit, &QLineEdit::returnPressed, [&] {
    out.write(edit.text().toUtf8() + "\n");
    out.flush();
    edit.clear();
  });
  edit.show();
  edit.activateWindow();
  return app.exec();
}
