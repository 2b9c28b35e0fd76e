// The desktop's dialog presenter: dialogs shown with GTK 3, one widget per control, placed at the
// template's rectangle converted from dialog units with the template font's metrics, measured
// with Pango. The widgets only show and collect: the state lives in the control records, and every gesture goes through the
// dialog manager's gestures, so the dialog sees the messages the platform sends.
#include "../../backend.h"
#include "../../user_dialog.h"
#include "../../user_internal.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <math.h>
#include <string.h>

#include <map>

// The template font's size in pixels at the platform's usual 96 dots per inch, so the layout
// does not depend on the display's resolution setting.
static double FontPixels(int points) { return points * 96.0 / 72.0; }

namespace {

// The family that stands in for a template font on this system.
std::string FontFamily(const char* font) {
    // Null must be caught first: strcmp cannot take it, and neither can the string built in the
    // last return.
    if (!font) return "IPAPGothic";
    // The Japanese system fonts and the IPA fonts that stand in for them.
    if (strcmp(font, "ＭＳ Ｐゴシック") == 0 || strcmp(font, "MS PGothic") == 0 || strcmp(font, "MS UI Gothic") == 0)
        return "IPAPGothic";
    if (strcmp(font, "ＭＳ ゴシック") == 0 || strcmp(font, "MS Gothic") == 0) return "IPAGothic";
    return font;
}

// The font's metrics, measured with Pango.
DialogBaseUnits MeasureBaseUnits(const char* font, int points) {
    std::string family = FontFamily(font);

    DialogBaseUnits units;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family.c_str());
    // An absolute size is in pixels times PANGO_SCALE, so the context's resolution plays no part:
    // 9 points become 12 pixels and are passed as 12 * 1024 = 12288.
    pango_font_description_set_absolute_size(description, FontPixels(points) * PANGO_SCALE);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    // The width covers all 52 letters, and the rounding below halves in two integer steps: 340
    // pixels give 340 / 26 = 13, then (13 + 1) / 2 = 7, the rounded value of 6.54.
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
    int lineHeight = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    // The platform's rule: the average of the 52 letters, rounded; the height of the font.
    if (width > 0) units.x = (width / 26 + 1) / 2;
    // The font's own ascent plus descent is preferred and the layout's height is the fallback. A
    // measurement of zero leaves the value that DialogBaseUnits starts with.
    if (lineHeight > 0) units.y = lineHeight;
    else if (height > 0) units.y = height;
    g_object_unref(layout);
    pango_font_description_free(description);
    g_object_unref(context);
    return units;
}

// The state of one running dialog. It lives on the stack of RunToolkitDialog, and the signal
// handlers reach it through `shown`.
struct Shown {
    HWND dialog = nullptr;
    GtkWidget* window = nullptr;
    std::vector<std::pair<HWND, GtkWidget*>> widgets;  // in template order
    std::map<HWND, GtkWidget*> noneOfGroup;            // per group leader: the hidden "none selected" button
    // Each radio button maps to the first button of its group, which maps to itself; that handle
    // is also the key into noneOfGroup.
    std::map<HWND, HWND> groupLeader;
    // Set by a thumb drag and cleared on release, so that only a release that ends a drag reports
    // a final thumb position.
    std::map<HWND, bool> dragging;
    HWND arrowBar = nullptr;  // the bar whose arrow is held, and the code it repeats
    int arrowCode = 0;
    // The GLib source of the running repeat timer, 0 when there is none.
    guint arrowTimer = 0;
    std::map<HWND, int> lastThumb;
    // True while SyncAll writes to the widgets. GTK's setters emit the same signals as the user's
    // gestures, and the handlers use this flag to tell the two apart.
    bool syncing = false;
};

// Set while RunToolkitDialog runs and null otherwise. It holds a single dialog, and the handlers
// that use it test it first.
Shown* shown = nullptr;

HWND HandleOf(gpointer data) { return (HWND)data; }

// Null for a widget that is not in the list, such as a hidden "none selected" button or one that
// MakeWidget is still building; MakeWidget relies on the latter.
HWND RecordOfWidget(GtkWidget* widget) {
    if (!shown || !widget) return nullptr;
    for (auto& [h, w] : shown->widgets)
        if (w == widget) return h;
    return nullptr;
}

// Copies every control record into its widget, never the other way. Handlers change the records
// through the dialog manager and then come back here, so a widget that GTK has already flipped
// returns to what the dialog decided.
void SyncAll() {
    if (!shown) return;
    shown->syncing = true;
    std::map<HWND, bool> groupHasSelection;
    for (auto& [h, widget] : shown->widgets) {
        WindowRec* w = PosixWindow(h);
        if (!w) continue;
        switch (PosixControlKind(h)) {
        case ControlKind::CheckBox:
            // Three states need two GTK properties: an indeterminate box is inconsistent and not
            // active, a checked one is active only.
            gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(widget), w->checkState == BST_INDETERMINATE);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), w->checkState == BST_CHECKED);
            break;
        case ControlKind::RadioButton: {
            HWND leader = shown->groupLeader[h];
            if (w->checkState == BST_CHECKED) {
                // Only the checked button is written. Activating it makes GTK release the others
                // of its group, while a GTK radio button cannot be switched off directly.
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), TRUE);
                groupHasSelection[leader] = true;
            } else {
                // emplace keeps an existing entry, so an unchecked button after the checked one
                // does not undo the true stored for the group.
                groupHasSelection.emplace(leader, false);
            }
            break;
        }
        case ControlKind::ScrollBar: {
            GtkAdjustment* a = gtk_range_get_adjustment(GTK_RANGE(widget));
            // GTK limits the value to the upper bound less the page size. With a page size of 1
            // the upper bound must be one past the maximum: a range of 0 to 100 gets 101, and the
            // thumb can still reach 100.
            gtk_adjustment_configure(a, w->scrollPos, w->scrollMin, w->scrollMax + 1, 1, 10, 1);
            break;
        }
        default:
            break;
        }
    }
    // A group without a checked button activates its hidden button, which releases all the visible
    // ones.
    for (auto& [leader, selected] : groupHasSelection)
        if (!selected && shown->noneOfGroup.count(leader))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(shown->noneOfGroup[leader]), TRUE);
    shown->syncing = false;
}

// The dialog manager's observer while the dialog is up. It refreshes all widgets, whichever
// control changed, and does nothing during a refresh, which would otherwise start another inside
// itself.
void OnControlChanged(HWND) {
    if (shown && !shown->syncing) SyncAll();
}

void OnClicked(GtkButton*, gpointer data) {
    if (!shown || shown->syncing) return;
    PosixDialogClick(HandleOf(data));
}

// GTK has already flipped the widget when this runs, so the record still holds the old state. The
// click lets the dialog decide, and the refresh afterwards shows its decision.
void OnToggled(GtkToggleButton* button, gpointer data) {
    if (!shown || shown->syncing) return;
    HWND h = HandleOf(data);
    WindowRec* w = PosixWindow(h);
    if (!w) return;
    bool active = gtk_toggle_button_get_active(button) != FALSE;
    // A radio button that loses the selection follows the one that takes it.
    if (PosixControlKind(h) == ControlKind::RadioButton && !active) return;
    // A click is sent only when record and widget disagree, so a toggle that merely follows the
    // record causes no second click.
    if ((w->checkState == BST_CHECKED) != active) PosixDialogClick(h);
    SyncAll();
}

// Horizontal and vertical kinds share a code because the platform gives left and up the same
// value. The result −1 means that there is no message to send.
int ScrollCode(GtkScrollType type) {
    switch (type) {
    case GTK_SCROLL_STEP_BACKWARD:
    case GTK_SCROLL_STEP_LEFT:
    case GTK_SCROLL_STEP_UP: return SB_LINELEFT;
    case GTK_SCROLL_STEP_FORWARD:
    case GTK_SCROLL_STEP_RIGHT:
    case GTK_SCROLL_STEP_DOWN: return SB_LINERIGHT;
    case GTK_SCROLL_PAGE_BACKWARD:
    case GTK_SCROLL_PAGE_LEFT:
    case GTK_SCROLL_PAGE_UP: return SB_PAGELEFT;
    case GTK_SCROLL_PAGE_FORWARD:
    case GTK_SCROLL_PAGE_RIGHT:
    case GTK_SCROLL_PAGE_DOWN: return SB_PAGERIGHT;
    case GTK_SCROLL_START: return SB_LEFT;
    case GTK_SCROLL_END: return SB_RIGHT;
    case GTK_SCROLL_JUMP: return SB_THUMBTRACK;
    default: return -1;
    }
}

gboolean OnChangeValue(GtkRange*, GtkScrollType type, gdouble value, gpointer data) {
    // Even with nothing to do the answer is TRUE, since FALSE would let GTK move the slider by
    // itself.
    if (!shown || shown->syncing) return TRUE;
    HWND h = HandleOf(data);
    WindowRec* w = PosixWindow(h);
    int code = ScrollCode(type);
    if (!w || code < 0) return TRUE;
    int thumb = 0;
    if (code == SB_THUMBTRACK) {
        // GTK reports an unrounded position. It is rounded and then held within the bar's range:
        // in 0 to 100, 41.6 becomes 42 and 103.2 becomes 100.
        thumb = (int)lround(value);
        thumb = std::max(w->scrollMin, std::min(thumb, w->scrollMax));
        shown->dragging[h] = true;
        shown->lastThumb[h] = thumb;
    }
    PosixDialogScroll(h, code, thumb);
    // The widget moves only when the dialog sets the new position.
    return TRUE;
}

// May be called when no arrow is held. The id is cleared with the source, so a second call does
// not remove a source that is already gone.
void StopArrow() {
    if (shown && shown->arrowTimer) g_source_remove(shown->arrowTimer);
    if (shown) shown->arrowTimer = 0, shown->arrowBar = nullptr;
}

// `first` is non-null only for the timer that OnBarPressed starts. Steps therefore come at the
// press, after 400 ms, and then about every 50 ms until StopArrow.
gboolean RepeatArrow(gpointer first) {
    if (!shown || !shown->arrowBar) return G_SOURCE_REMOVE;
    PosixDialogScroll(shown->arrowBar, shown->arrowCode, 0);
    if (first) {
        // After the first pause the arrow repeats quickly, as long as it is held.
        shown->arrowTimer = g_timeout_add(50, RepeatArrow, nullptr);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// The bar's arrows are ours: a press is one line step, repeated while the button is held.
// Presses elsewhere (the trough, the thumb) are GTK's, which reports them as page steps and drags.
gboolean OnBarPressed(GtkWidget* widget, GdkEventButton* e, gpointer data) {
    // GDK adds separate double-click and triple-click events to the ordinary presses; taking only
    // the ordinary ones keeps a quick second press from counting twice.
    if (!shown || e->type != GDK_BUTTON_PRESS || e->button != GDK_BUTTON_PRIMARY) return FALSE;
    int width = gtk_widget_get_allocated_width(widget);
    // Each arrow is taken to be as wide as the bar is high, but at least 14 pixels, the stepper
    // width in kStyle. In a bar 200 wide and 18 high, x below 18 is the left arrow and x from 182
    // on is the right one.
    int arrow = std::max(14, gtk_widget_get_allocated_height(widget));
    int code = e->x < arrow ? SB_LINELEFT : e->x >= width - arrow ? SB_LINERIGHT : -1;
    if (code < 0) return FALSE;
    // A repeat still running would be lost once arrowTimer is overwritten, so it ends first.
    StopArrow();
    shown->arrowBar = HandleOf(data);
    shown->arrowCode = code;
    PosixDialogScroll(shown->arrowBar, code, 0);
    shown->arrowTimer = g_timeout_add(400, RepeatArrow, GINT_TO_POINTER(1));
    // TRUE keeps the press from GTK, whose own stepper would otherwise scroll as well.
    return TRUE;
}

// Ends a gesture in the platform's order: the repeat stops, a drag reports its last thumb position
// with SB_THUMBPOSITION, and SB_ENDSCROLL comes last for arrows, trough and thumb alike.
gboolean OnBarReleased(GtkWidget* widget, GdkEventButton*, gpointer data) {
    if (!shown) return FALSE;
    HWND h = HandleOf(data);
    StopArrow();
    // A bar takes the focus when it is let go: taking it on the press restyles the bar and
    // makes it forget which arrow was pressed.
    gtk_widget_grab_focus(widget);
    // MakeWidget connects no focus handler to a bar without WS_TABSTOP, so grabbing GTK's focus
    // would not by itself move the platform's focus there.
    SetFocus(h);
    if (shown->dragging[h]) {
        shown->dragging[h] = false;
        PosixDialogScroll(h, SB_THUMBPOSITION, shown->lastThumb[h]);
    }
    PosixDialogScroll(h, SB_ENDSCROLL, 0);
    return FALSE;
}

// A wheel event is a whole gesture: one line step and its end. TRUE keeps GTK from scrolling the
// bar too.
gboolean OnBarWheel(GtkWidget*, GdkEventScroll* e, gpointer data) {
    HWND h = HandleOf(data);
    int code = -1;
    if (e->direction == GDK_SCROLL_UP || e->direction == GDK_SCROLL_LEFT) code = SB_LINELEFT;
    if (e->direction == GDK_SCROLL_DOWN || e->direction == GDK_SCROLL_RIGHT) code = SB_LINERIGHT;
    // Smooth scrolling gives distances instead of a direction. Only the sign of their sum counts:
    // −0.3 and 0.1 make −0.2, one line to the left, however small the movement.
    if (e->direction == GDK_SCROLL_SMOOTH) code = (e->delta_y + e->delta_x) < 0 ? SB_LINELEFT : SB_LINERIGHT;
    if (code >= 0) {
        PosixDialogScroll(h, code, 0);
        PosixDialogScroll(h, SB_ENDSCROLL, 0);
    }
    return TRUE;
}

// The keys a focused scroll bar works with, as virtual keys; 0 for the others.
int BarKey(guint keyval) {
    // The keypad's navigation keys have key values of their own in GDK, so both forms are listed.
    switch (keyval) {
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return VK_NEXT;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return VK_HOME;
    case GDK_KEY_End: case GDK_KEY_KP_End: return VK_END;
    default: return 0;
    }
}

// GTK's scroll bars take no keys; the platform's do, and the dialog manager knows which.
gboolean OnBarKey(GtkWidget*, GdkEventKey* e, gpointer data) {
    int vk = BarKey(e->keyval);
    if (!shown || !vk) return FALSE;
    // Connected for press and release, hence the test of the event type. The dialog manager's
    // answer becomes GTK's: true ends the event here, false passes it on.
    return PosixDialogKey(shown->dialog, HandleOf(data), e->type == GDK_KEY_PRESS ? WM_KEYDOWN : WM_KEYUP, vk);
}

// Connected to the window, so it sees a key before the focused widget does. Escape and Return go
// to the dialog manager instead of setting off GTK's own activation; other keys, including those
// for OnBarKey, pass on.
gboolean OnKeyPressed(GtkWidget* window, GdkEventKey* e, gpointer) {
    if (!shown) return FALSE;
    if (e->keyval == GDK_KEY_Escape) {
        PosixDialogKey(shown->dialog, shown->dialog, WM_KEYDOWN, VK_ESCAPE);
        return TRUE;
    }
    if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter || e->keyval == GDK_KEY_ISO_Enter) {
        // Return is sent to the focused control, or to the dialog itself when the focus is nowhere
        // or on a widget without a record.
        HWND target = RecordOfWidget(gtk_window_get_focus(GTK_WINDOW(window)));
        PosixDialogKey(shown->dialog, target ? target : shown->dialog, WM_KEYDOWN, VK_RETURN);
        return TRUE;
    }
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
    // The close box: the system command that the dialog turns into Cancel.
    if (shown) SendMessageA(shown->dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    // TRUE stops GTK from destroying the window. RunToolkitDialog does that once the dialog has
    // ended.
    return TRUE;
}

// Carries GTK's focus over to the platform's; FALSE lets GTK finish its own focus handling.
gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    SetFocus(HandleOf(data));
    return FALSE;
}

// A printf format that takes the font family and the size in pixels, so a literal percent sign
// added here must be doubled. The zero minimum sizes let controls shrink to the template's
// rectangles, which the theme's minimums could exceed.
const char kStyle[] =
    "* { font-family: \"%s\"; font-size: %.0fpx; }\n"
    "button { padding: 0 4px; min-height: 0; min-width: 0; }\n"
    "button.default { border-color: #5a5a5a; box-shadow: inset 0 0 0 1px #5a5a5a; }\n"
    "checkbutton, radiobutton { padding: 0; min-height: 0; }\n"
    "check, radio { min-width: 12px; min-height: 12px; margin: 0 4px 0 0; padding: 0; }\n"
    "scrollbar { -GtkScrollbar-has-backward-stepper: true; -GtkScrollbar-has-forward-stepper: true; }\n"
    "scrollbar trough { min-height: 12px; }\n"
    "scrollbar slider { min-width: 14px; min-height: 12px; border-radius: 2px; margin: 0; }\n"
    "scrollbar button { min-width: 14px; min-height: 12px; padding: 0; }\n"
    "headerbar { min-height: 0; padding: 2px 4px; }\n"
    "headerbar button.titlebutton { padding: 0 2px; min-height: 0; min-width: 0; }\n"
    "frame > border { border-radius: 0; }\n";

// Must be called in template order: radioGroupStart carries the first button of the current radio
// group from call to call, and the caller clears it after any other kind of control. `shown` must
// already be set.
GtkWidget* MakeWidget(HWND h, const DialogControlTemplate& c, GtkWidget*& radioGroupStart) {
    GtkWidget* widget = nullptr;
    switch (PosixControlKind(h)) {
    case ControlKind::PushButton:
        widget = gtk_button_new_with_label(c.text);
        g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), h);
        break;
    case ControlKind::CheckBox:
        widget = gtk_check_button_new_with_label(c.text);
        g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), h);
        break;
    case ControlKind::RadioButton: {
        bool starts = (c.style & WS_GROUP) || !radioGroupStart;
        widget = starts ? gtk_radio_button_new_with_label(nullptr, c.text)
                        : gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(radioGroupStart), c.text);
        if (starts) {
            radioGroupStart = widget;
            // GTK always selects one button of a group; a hidden one stands for "none selected".
            GtkWidget* none = gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(widget));
            // The hidden button is never put into a container that would own it, so its floating
            // reference is taken here and released by RunToolkitDialog.
            g_object_ref_sink(none);
            shown->noneOfGroup[h] = none;
        }
        // A group's first button is not yet in the widget list, so the lookup gives null and it
        // becomes its own leader. Later buttons find the first one there.
        shown->groupLeader[h] = RecordOfWidget(radioGroupStart) ? RecordOfWidget(radioGroupStart) : h;
        g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), h);
        break;
    }
    case ControlKind::GroupBox:
        widget = gtk_frame_new(c.text);
        gtk_frame_set_label_align(GTK_FRAME(widget), 0.04f, 0.5f);
        break;
    case ControlKind::ScrollBar: {
        // Only a starting range; SyncAll puts in the record's values before the window is shown.
        GtkAdjustment* a = gtk_adjustment_new(0, 0, 1, 1, 10, 1);
        widget = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, a);
        gtk_widget_set_can_focus(widget, TRUE);
        gtk_widget_add_events(widget, GDK_SCROLL_MASK | GDK_KEY_RELEASE_MASK);
        g_signal_connect(widget, "change-value", G_CALLBACK(OnChangeValue), h);
        g_signal_connect(widget, "button-press-event", G_CALLBACK(OnBarPressed), h);
        g_signal_connect(widget, "button-release-event", G_CALLBACK(OnBarReleased), h);
        g_signal_connect(widget, "scroll-event", G_CALLBACK(OnBarWheel), h);
        g_signal_connect(widget, "key-press-event", G_CALLBACK(OnBarKey), h);
        g_signal_connect(widget, "key-release-event", G_CALLBACK(OnBarKey), h);
        break;
    }
    case ControlKind::Static:
        widget = gtk_label_new(c.text);
        gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
        gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
        break;
    }
    // Radio buttons report their focus even without WS_TABSTOP, because a click or an arrow key
    // can move it to any button of a group. Other controls that are no tab stops cannot take the
    // focus, except scroll bars, which get it on release.
    if (c.style & WS_TABSTOP || PosixControlKind(h) == ControlKind::RadioButton) {
        g_signal_connect(widget, "focus-in-event", G_CALLBACK(OnFocusIn), h);
    } else if (PosixControlKind(h) != ControlKind::ScrollBar) {
        gtk_widget_set_can_focus(widget, FALSE);
    }
    return widget;
}

bool ToolkitScreen(int* width, int* height, std::string* whyNot) {
    // Unlike gtk_init, this returns false when no display opens instead of ending the process, and
    // it may be called again.
    if (!gtk_init_check(nullptr, nullptr)) {
        if (whyNot) *whyNot = "no display (GTK cannot open one)";
        return false;
    }
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // A display need not name a primary monitor, so the first one stands in. With no monitor at
    // all the size stays 0 by 0 and the call still succeeds.
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle r = {0, 0, 0, 0};
    if (monitor) gdk_monitor_get_geometry(monitor, &r);
    *width = r.width;
    *height = r.height;
    return true;
}

// Builds the widgets from records that already exist, then runs GTK's loop until the dialog
// manager marks the dialog as ended. True means that it was shown; the dialog's result is not
// passed back here.
bool RunToolkitDialog(HWND dialog, const DialogTemplate& t, HWND focus, DialogBaseUnits units, std::string* whyNot) {
    if (!gtk_init_check(nullptr, nullptr)) {
        if (whyNot) *whyNot = "no display (GTK cannot open one)";
        return false;
    }
    WindowRec* d = PosixWindow(dialog);
    // Records and template entries are paired by index from here on, so their counts must match.
    if (!d || d->children.size() != t.controls.size()) {
        if (whyNot) *whyNot = "the dialog's controls do not match its template";
        return false;
    }
    Shown state;
    state.dialog = dialog;
    // Set before any widget is made, since MakeWidget writes the radio groups into it.
    shown = &state;

    // With warping off, a click in the trough moves by a page instead of jumping to the pointer,
    // and so arrives as a page step.
    g_object_set(gtk_settings_get_default(), "gtk-primary-button-warps-slider", FALSE, nullptr);
    char* css = g_strdup_printf(kStyle, FontFamily(t.font).c_str(), FontPixels(t.points));
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    g_free(css);
    // The style applies to the whole screen, not just this window, so it is removed again after
    // the run.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    state.window = window;
    gtk_window_set_title(GTK_WINDOW(window), t.caption);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    if (t.style & DS_SYSMODAL) gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    // Our own caption with a close box only, as the template's frame has.
    GtkWidget* caption = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(caption), t.caption);
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(caption), (t.style & WS_SYSMENU) ? TRUE : FALSE);
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(caption), ":close");
    gtk_window_set_titlebar(GTK_WINDOW(window), caption);

    GtkWidget* fixed = gtk_fixed_new();
    // The rectangle starts at the origin, so its right and bottom are the client area's width and
    // height.
    RECT client = PosixDialogUnitsToPixels(units, 0, 0, t.width, t.height);
    gtk_widget_set_size_request(fixed, client.right, client.bottom);
    gtk_container_add(GTK_CONTAINER(window), fixed);

    GtkWidget* radioGroupStart = nullptr;
    std::vector<GtkWidget*> made(t.controls.size());
    for (size_t i = 0; i < t.controls.size(); ++i) {
        HWND h = d->children[i];
        made[i] = MakeWidget(h, t.controls[i], radioGroupStart);
        state.widgets.emplace_back(h, made[i]);
        // Any other control ends a radio group: two radio buttons, a label and a third radio
        // button make two groups, even without WS_GROUP on the third.
        if (PosixControlKind(h) != ControlKind::RadioButton) radioGroupStart = nullptr;
    }
    // Group boxes lie under the controls they frame.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < t.controls.size(); ++i) {
            bool frame = PosixControlKind(d->children[i]) == ControlKind::GroupBox;
            // The first pass places only group boxes and the second everything else; GtkFixed
            // draws its children in the order they were added.
            if (frame != (pass == 0)) continue;
            WindowRec* c = PosixWindow(d->children[i]);
            gtk_widget_set_size_request(made[i], c->rect.right - c->rect.left, c->rect.bottom - c->rect.top);
            gtk_fixed_put(GTK_FIXED(fixed), made[i], c->rect.left, c->rect.top);
        }
    }
    // The tab order is the template order of the tab stops.
    GList* chain = nullptr;
    for (size_t i = 0; i < t.controls.size(); ++i)
        if (t.controls[i].style & WS_TABSTOP) chain = g_list_append(chain, made[i]);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(fixed), chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(chain);
    for (size_t i = 0; i < t.controls.size(); ++i) {
        if (PosixControlKind(d->children[i]) == ControlKind::PushButton &&
            (t.controls[i].style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            // GTK accepts a window's default widget only if it can be the default, so this comes
            // first. It gives the button its look, while Return itself goes through OnKeyPressed.
            gtk_widget_set_can_default(made[i], TRUE);
            gtk_window_set_default(GTK_WINDOW(window), made[i]);
        }
    }

    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPressed), nullptr);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), nullptr);

    // The widgets take the records' values before the window is shown, so it opens with the right
    // state.
    SyncAll();
    PosixSetDialogObserver(&OnControlChanged);
    gtk_widget_show_all(window);
    for (size_t i = 0; i < made.size(); ++i)
        if (d->children[i] == focus) gtk_widget_grab_focus(made[i]);
    gtk_window_present(GTK_WINDOW(window));

    for (;;) {
        // The record is looked up anew on each pass, because a handler run by the last iteration
        // may have destroyed the dialog. The iteration blocks until there is an event, so waiting
        // costs no processor time.
        WindowRec* w = PosixWindow(dialog);
        if (!w || w->dialogEnded) break;
        gtk_main_iteration();
    }

    // The timer and the observer go before the widgets, as both lead to code that uses them.
    StopArrow();
    PosixSetDialogObserver(nullptr);
    gtk_widget_destroy(window);
    // Gives back the references that MakeWidget took on the hidden buttons.
    for (auto& [leader, none] : state.noneOfGroup) g_object_unref(none);
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider));
    g_object_unref(provider);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    gdk_display_flush(gdk_display_get_default());
    // `state` ends with this function, so the pointer to it must not outlive the call.
    shown = nullptr;
    return true;
}

class GtkDialogs : public DialogPresenter {
public:
    bool Screen(int* width, int* height, std::string* whyNot) override { return ToolkitScreen(width, height, whyNot); }

    DialogBaseUnits BaseUnits(const char* font, int points) override {
        std::string family = FontFamily(font);
        auto key = std::make_pair(family, points);
        if (auto it = units_.find(key); it != units_.end()) return it->second;
        return units_[key] = MeasureBaseUnits(font, points);
    }

    bool Run(HWND dialog, const DialogTemplate& t, HWND focus, std::string* whyNot) override {
        return RunToolkitDialog(dialog, t, focus, BaseUnits(t.font, t.points), whyNot);
    }

private:
    // The fonts do not change while the program runs.
    std::map<std::pair<std::string, int>, DialogBaseUnits> units_;
};

}  // namespace

DialogPresenter& GtkDialogPresenter() {
    // Never destroyed: GTK is not asked to measure anything while the program ends.
    static auto* presenter = new GtkDialogs;
    return *presenter;
}
