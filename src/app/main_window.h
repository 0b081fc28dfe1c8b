#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quarnel {

// What the buttons of the main window do; filled by start-up so the window itself depends on
// no macro, editor or service.
struct MainWindowActions {
  std::function<void()> run_plc_copy;
  std::function<void()> run_plc_value_paste;
  std::function<void()> run_lot_copy;
  std::function<void()> run_lot_paste;
  std::function<void()> open_value_folder;
  std::function<void(const std::string& tab_title)> open_settings_editor;  // by button text
  std::function<void()> check_for_update;
  std::function<void()> open_repeat_count_keypad;
  std::function<std::vector<std::string>()> get_value_files;
  std::function<void()> reload_settings;  // reloads the three live groups
  // Tells the operator of settings files the reload reset, once the fields show the result.
  std::function<void()> report_reset_settings;
  std::function<void()> restart_sleep_prevention;
};

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowActions actions);

  // Builds the sidebar and the three panels (once, at start-up).
  void build_content();

  void show_panel(const std::string& tab_id);
  void refresh_spec_files();
  void minimize_main_window();
  void refresh_main_values();
  // The four buttons that start a macro: disabled while one runs, since none other can start.
  void set_macro_buttons_enabled(bool enabled);

  const std::string& active_tab() const { return _active_tab; }
  QPushButton* nav_button(const std::string& tab_id) const;
  QWidget* panel(const std::string& tab_id) const;
  QComboBox* spec_combobox() const { return spec_combobox_; }

 private:
  QPushButton* add_nav_btn(const std::string& tab_id, const QString& label);
  QWidget* make_panel(const std::string& tab_id);
  void sidebar_sep();
  void section_header(QWidget* parent, const QString& text);
  QPushButton* make_sidebar_button(const QString& label);
  void set_nav_look(QPushButton* button, bool active);

  void build_plc_panel();
  void build_lot_panel();
  void build_settings_panel();

  MainWindowActions actions_;
  QFrame* outer_ = nullptr;
  QFrame* sidebar_ = nullptr;
  QVBoxLayout* sidebar_items_ = nullptr;
  QStackedWidget* content_area_ = nullptr;
  std::map<std::string, QWidget*> _panels;
  std::map<std::string, QPushButton*> _nav_btns;
  std::string _active_tab = "plc";
  QLineEdit* repeat_count_entry_ = nullptr;
  QComboBox* value_choice_ = nullptr;
  QComboBox* spec_combobox_ = nullptr;
  QComboBox* mode_choice_ = nullptr;
  std::vector<QPushButton*> macro_buttons_;
};

// The one main window of the program, absent before start-up creates it.
extern QPointer<MainWindow> root;

void show_panel(const std::string& tab_id);
void refresh_spec_files();
void minimize_main_window();
void refresh_main_values();

}  // namespace quarnel
