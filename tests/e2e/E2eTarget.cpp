// The application the user came from: a window with one text field that
// records what is pasted or dropped into it. Images go to <folder>/pasted.png
// byte for byte, file URLs to <folder>/urls.txt, text to <folder>/pasted.txt.
// With --button a push button has the focus instead of the field.
#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QString gFolder;

void save(const QString &name, const QByteArray &bytes)
{
    QSaveFile file(gFolder + "/" + name);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
}

class Field : public QTextEdit
{
protected:
    bool canInsertFromMimeData(const QMimeData *source) const override
    {
        return source->hasFormat("image/png") || source->hasUrls() || QTextEdit::canInsertFromMimeData(source);
    }
    void insertFromMimeData(const QMimeData *source) override
    {
        if (source->hasFormat("image/png") || source->hasUrls()) {
            if (source->hasUrls())
                save("urls.txt", source->data("text/uri-list"));
            if (source->hasFormat("image/png"))
                save("pasted.png", source->data("image/png"));
            return;
        }
        QTextEdit::insertFromMimeData(source);
        save("pasted.txt", source->text().toUtf8());
    }
};

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    gFolder = args.value(1);
    QWidget window;
    window.setWindowTitle("e2e target");
    auto *layout = new QVBoxLayout(&window);
    auto *field = new Field;
    auto *button = new QPushButton("Button");
    layout->addWidget(field);
    layout->addWidget(button);
    window.resize(400, 300);
    window.move(100, 100);
    window.show();
    window.activateWindow();
    if (args.contains("--button"))
        button->setFocus();
    else
        field->setFocus();
    return app.exec();
}
