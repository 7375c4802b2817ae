#include "shell/panel/PanelShadow.h"

#include "shell/panel/PanelShadowWindow.h"

#include "platform/x11/X11WindowHints.h"

#include <QEvent>

PanelShadow::PanelShadow(QObject *parent)
    : QObject(parent)
{ }

PanelShadow::~PanelShadow() = default;

void PanelShadow::setTarget(QWindow *target)
{
    if (target == m_target)
        return;
    if (m_target)
        m_target->removeEventFilter(this);
    hide();
    m_target = target;
    if (target) {
        target->installEventFilter(this);
        if (target->isExposed())
            show();
    }
    Q_EMIT targetChanged();
}

void PanelShadow::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
}

QWindow *PanelShadow::shadowWindow() const
{
    return m_window && m_window->isVisible() ? m_window.get() : nullptr;
}

bool PanelShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        // Sent once the native window exists and before it is mapped: the hint is read at the map.
        case QEvent::Show:
            X11WindowHints::withoutCompositorShadow(*m_target);
            break;
        // Mapped, and framed by the window manager: the shadow can go right under it.
        case QEvent::Expose:
            if (m_target->isExposed() && !m_window)
                show();
            break;
        case QEvent::Hide:
            hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window)
                m_window->follow(m_target->geometry());
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PanelShadow::show()
{
    if (!m_target || !X11WindowHints::isComposited(*m_target)) {
        hide();
        return;
    }
    if (!m_window) {
        m_window = std::make_unique<PanelShadowWindow>(m_radius);
        m_window->create();
        X11WindowHints::asUtilityWindow(*m_window);
        X11WindowHints::withoutCompositorShadow(*m_window);
    }
    m_window->follow(m_target->geometry());
    // Stacked before it is mapped, so it never shows above the panel, not even for a frame.
    X11WindowHints::stackBelow(*m_window, *m_target);
    m_window->show();
}

void PanelShadow::hide()
{
    m_window.reset();
}
