// glib's headers use the word Qt defines as a macro.
#include <QtGlobal>
#undef signals
#include <atspi/atspi.h>

#include "Desktop/X11/AtSpiFocus.h"

#include <QStringList>

// Decides from role and state alone. Editable is tested before the undecided roles, so an editable
// "document web" is a text field while a plain one stays unknown. An empty role, as after a failed
// query, is unknown too.
Accessibility::Focus Accessibility::classify(const QString &roleName, bool editable)
{
    static const QStringList textRoles{
        QStringLiteral("text"),       QStringLiteral("entry"),     QStringLiteral("password text"),
        QStringLiteral("combo box"),  QStringLiteral("paragraph"), QStringLiteral("editbar"),
        QStringLiteral("terminal"),   QStringLiteral("document text"),
    };
    if (textRoles.contains(roleName) || editable)
        return Focus::textField;
    if (roleName.isEmpty() || roleName == QLatin1String("unknown") || roleName == QLatin1String("invalid")
        || roleName == QLatin1String("document web") || roleName == QLatin1String("embedded"))
        return Focus::unknown;
    return Focus::notTextField;
}

namespace {

struct AtSpi
{
    static bool hasState(AtspiAccessible *node, AtspiStateType state)
    {
        AtspiStateSet *set = atspi_accessible_get_state_set(node);
        if (!set)
            return false;
        const bool has = atspi_state_set_contains(set, state);
        g_object_unref(set);
        return has;
    }

    // Depth first through what is showing, within a budget of elements.
    static AtspiAccessible *findFocused(AtspiAccessible *node, int depth, int &budget)
    {
        if (--budget < 0 || depth > 40)
            return nullptr;
        if (hasState(node, ATSPI_STATE_FOCUSED))
            return static_cast<AtspiAccessible *>(g_object_ref(node));
        const gint count = atspi_accessible_get_child_count(node, nullptr);
        for (gint i = 0; i < count && i < 500 && budget > 0; ++i) {
            AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (!child)
                continue;
            AtspiAccessible *found = nullptr;
            // The application's direct children are entered even when they do not report showing;
            // deeper down, hidden subtrees are skipped.
            if (depth == 0 || hasState(child, ATSPI_STATE_SHOWING))
                found = findFocused(child, depth + 1, budget);
            // A match holds its own reference, so the child can be dropped before the result is
            // returned, even when they are the same element.
            g_object_unref(child);
            if (found)
                return found;
        }
        return nullptr;
    }

    // Finds the application by process id, then its focused element. The answer stays unknown when
    // no application matches or the walk finds no focus. The search ends at the first application
    // with this id.
    static Accessibility::Focus ask(qint64 pid)
    {
        Accessibility::Focus focus = Accessibility::Focus::unknown;
        AtspiAccessible *desktop = atspi_get_desktop(0);
        if (!desktop)
            return focus;
        const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (gint i = 0; i < apps; ++i) {
            AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app)
                continue;
            if (atspi_accessible_get_process_id(app, nullptr) == pid) {
                int budget = 4000;
                if (AtspiAccessible *focused = findFocused(app, 0, budget)) {
                    gchar *role = atspi_accessible_get_role_name(focused, nullptr);
                    focus = Accessibility::classify(QString::fromUtf8(role ? role : ""),
                                                    hasState(focused, ATSPI_STATE_EDITABLE));
                    g_free(role);
                    g_object_unref(focused);
                }
                g_object_unref(app);
                break;
            }
            g_object_unref(app);
        }
        g_object_unref(desktop);
        return focus;
    }
};

}

bool X11::atSpiStart()
{
    // atspi_init gives 0 on the first start and 1 when already running, so both count as success
    // and a repeated start does no harm.
    if (atspi_init() > 1)
        return false;
    // A hung application must not keep the answer for long.
    atspi_set_timeout(800, 2000);
    return true;
}

Accessibility::Focus X11::atSpiFocus(qint64 pid)
{
    return AtSpi::ask(pid);
}
