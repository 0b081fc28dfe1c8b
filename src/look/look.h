#pragma once

#include <QFont>
#include <QString>

class QAbstractButton;
class QWidget;

namespace quarnel {

// Palette shared by every window.
inline constexpr const char* SIDEBAR_BG = "#4a6fa5";
inline constexpr const char* SIDEBAR_ACT = "#2e5fa3";
inline constexpr const char* SIDEBAR_SEP = "#6384b5";
inline constexpr const char* CONTENT_BG = "#f4f6f9";
inline constexpr const char* HEADER_TEXT = "#dde8f5";
inline constexpr int SIDEBAR_W = 140;

// The named button styles; each takes from base what it does not set itself.
enum class ButtonStyle {
  base,    // TButton: Segoe UI 12, margin 5
  big,     // Big.TButton: Segoe UI 13 bold, margin 9, text #2c4a7c
  medium,  // Medium.TButton: Segoe UI 11, margin 4
  keypad,  // Keypad.TButton: Segoe UI 20, margin 5
};

// "Segoe UI" at the given size in points, or the best installed face that renders Korean
// and the sidebar pictograms when Segoe UI is missing.
QFont ui_font(double points, bool bold = false);

// Gives a button one of the named styles. margin_override >= 0 replaces the style's inner
// margin (the small panel buttons use 2).
void apply_button_style(QAbstractButton* button, ButtonStyle style, int margin_override = -1);

// Drop-down lists, their opened lists and scrollbars as every window of the tool shows them.
void apply_combo_style(QWidget* combo);

// Theme and global list/scrollbar options; called once at start-up after the main window exists.
void apply_theme_and_styles();

}  // namespace quarnel
