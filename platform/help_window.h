#pragma once

#include "engine/export.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace varnoli {

// The window titled "Hilfe für Varnoli": one page at a time, with back, forward and index.
// It only follows links to pages compiled into the program.
class VARNOLI_CORE_EXPORT HelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit HelpWindow(QUrl indexPage);

    // Shows the page and brings the window to the front. While a modal dialog runs, the
    // window moves under that dialog so that it is not blocked by it.
    void present(const QUrl& page);

    QUrl currentPage() const;
    QTextBrowser* browser() const { return m_browser; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followLink(const QUrl& link);
    void attachTo(QWidget* host);
    void detach();

    QUrl m_indexPage;
    QTextBrowser* m_browser = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    QPointer<QWidget> m_host;
};

} // namespace varnoli
