#pragma once
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class MineImportModel;
class MineImportView;
class MineLibrary;

// Holds the "My Genmoji" window while it is open: built on the first
// request, fronted by the next ones, and dropped with its model when it
// closes, so the next request starts afresh from the library.
class MineImportWindow : public QObject
{
    Q_OBJECT
public:
    explicit MineImportWindow(QObject *parent = nullptr);
    ~MineImportWindow() override;

    // Opens or fronts the window. onChange is called after every change the
    // window makes to the library; a window already open keeps the callback
    // it was built with.
    void show(MineLibrary &library, std::function<void()> onChange);

    MineImportView *window() const;
    MineImportModel *model() const { return m_model.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowWillClose();

    std::unique_ptr<MineImportModel> m_model;
    QPointer<MineImportView> m_window;
};
