#include "platform/template_window.h"

#include "platform/help.h"
#include "platform/screen_fit.h"
#include "res/ids.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>

namespace varnoli {

TemplateDialog::TemplateDialog(DialogTemplate tmpl, QWidget* owner)
    : QDialog(owner, windowFlagsFor(tmpl.frame, Qt::Dialog)) {
    setFrameTitle(this, tmpl.title);
    m_client = new TemplateWidget(std::move(tmpl), this);
    m_client->move(0, 0);
    setFixedSize(m_client->size());
    // A screen too small for the template at this scale gets a dialog that fits it, with the
    // controls scrolling inside.
    const QScreen* screen = owner != nullptr && owner->screen() != nullptr
                                ? owner->screen()
                                : QGuiApplication::primaryScreen();
    const QSize room = screen != nullptr
                           ? windowRoom(screen->availableGeometry(), screen->devicePixelRatio())
                           : m_client->size();
    if (m_client->width() > room.width() || m_client->height() > room.height()) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("templateScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidget(m_client);
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        const QSize size = (m_client->size() + QSize(m_client->height() > room.height() ? bar : 0,
                                                     m_client->width() > room.width() ? bar : 0))
                               .boundedTo(room);
        scroll->setGeometry(QRect(QPoint(0, 0), size));
        setFixedSize(size);
    }
    if (m_client->dialogTemplate().icon != 0) {
        setProgramIcon(this);
    }

    connect(m_client, &TemplateWidget::command, this, [this](int id) {
        emit command(id);
        onCommand(id);
    });
    connect(m_client, &TemplateWidget::helpRequested, this,
            [this] { emit helpRequested(helpPanel()); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, [this] { emit helpRequested(helpPanel()); });
    connect(this, &TemplateDialog::helpRequested, this, [this](int panel) {
        if (m_help != nullptr) {
            m_help->showHelpPanel(panel);
        }
    });

    placeWindow(this, m_client->dialogTemplate(), owner);
}

TemplateDialog::TemplateDialog(int templateId, QWidget* owner)
    : TemplateDialog(loadDialogTemplate(templateId).value_or(DialogTemplate{}), owner) {}

void TemplateDialog::reject() {
    const int id = m_cancelCommand;
    emit command(id);
    onCommand(id);
}

void TemplateDialog::onCommand(int id) {
    // As the old default dialog procedure: any command ends the dialog with its id.
    dismiss(id);
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A focused button is pressed, as in the old dialogs; else the template's default.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused && focused->isEnabled()) {
            focused->click();
            return;
        }
        for (QWidget* w : m_client->allControls()) {
            auto* button = qobject_cast<QPushButton*>(w);
            if (button && button->isDefault()) {
                if (button->isEnabled()) {
                    button->click();
                }
                return;
            }
        }
        emit command(ids::DID_OK);
        onCommand(ids::DID_OK);
        return;
    }
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace varnoli
