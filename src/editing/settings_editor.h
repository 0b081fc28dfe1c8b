#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editing/editor_fields.h"
#include "settings/settings_store.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace quarnel {

// Writes a group to its file; the reason for the operator when that failed (Korean first).
using SaveFunction = std::function<std::optional<std::string>()>;

// The window in which the operator changes one settings group. It is owned by (kept above)
// its parent and not modal; several may be open, also two for one group. It always works on
// the live group as the store holds it at the moment, never on a copy.
class SettingsEditor : public QWidget {
  Q_OBJECT

 public:
  SettingsEditor(QWidget* parent, const QString& title, LiveGroup& settings,
                 const SettingsGroup& default_settings, SaveFunction save_callback);

  void save();
  void on_close();
  void reset_settings();
  bool check_changes() const;

  // The widgets of one row (nullptr where the row has none of that kind).
  struct Row {
    EditorField field;  // key, control and the value the row was built from
    QString label;
    QComboBox* choice = nullptr;
    QCheckBox* check = nullptr;
    QLineEdit* entry = nullptr;
    QLineEdit* x_display = nullptr;
    QLineEdit* y_display = nullptr;
    QPushButton* capture = nullptr;
  };
  const std::vector<Row>& rows() const { return rows_; }
  const Row* row(const std::string& key) const;
  QScrollArea* settings_area() const { return settings_area_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void add_row(QWidget* area, const std::string& key, const Value& value, int index);
  std::vector<EditorField> fields() const;
  void show_field(const Row& row, const EditorField& field);
  bool may_close();  // no changes, or the operator answers yes
  void close_now();

  LiveGroup* settings_;
  SettingsGroup default_settings_;
  SaveFunction save_callback_;
  std::vector<Row> rows_;
  QScrollArea* settings_area_ = nullptr;
  bool closing_ = false;
};

// Builds and shows an editor for one group and returns at once (the window deletes itself
// when closed).
SettingsEditor* create_settings_editor(QWidget* parent, const QString& title, LiveGroup& settings,
                                       const SettingsGroup& default_settings,
                                       SaveFunction save_callback);

// The editor of the settings panel's button with this text ("작업표준 설정", "LOT 스캔 설정",
// "기타 설정"); nothing for any other text.
SettingsEditor* open_group_editor(QWidget* parent, const std::string& title);

}  // namespace quarnel
