#include "UI/Mine/MineImportWindow.h"

#include "UI/Mine/MineImportModel.h"
#include "UI/Mine/MineImportView.h"
#include "UI/Kit/WindowPlacement.h"

#include <QEvent>

MineImportWindow::MineImportWindow(QObject *parent) : QObject(parent) {}

MineImportWindow::~MineImportWindow()
{
    delete m_window.data(); // before the model it draws
}

MineImportView *MineImportWindow::window() const
{
    return m_window;
}

void MineImportWindow::show(MineLibrary &library, std::function<void()> onChange)
{
    if (!m_window) {
        m_model = std::make_unique<MineImportModel>(library);
        m_model->onChange = onChange ? std::move(onChange) : [] {};
        m_window = new MineImportView(*m_model);
        m_window->setWindowTitle(QStringLiteral("My Genmoji"));
        m_window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                 | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                                 | Qt::WindowMaximizeButtonHint);
        m_window->resize(560, 560);
        WindowPlacement::centre(m_window);
        m_window->installEventFilter(this);
    } else if (m_model) {
        m_model->setSaved(library.list());
    }
    WindowPlacement::front(m_window);
}

bool MineImportWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the view's own destruction sends events here, and the
    // pointer must not be read as a view then.
    if (event->type() == QEvent::Close && watched == m_window)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

void MineImportWindow::windowWillClose()
{
    // The view still runs its close handling: both go once it has returned,
    // the view first.
    MineImportView *window = m_window;
    m_window = nullptr;
    MineImportModel *model = m_model.release();
    connect(window, &QObject::destroyed, model, &QObject::deleteLater);
    window->deleteLater();
}
