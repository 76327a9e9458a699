#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>

#include "components/base/BaseViewController.h"
#include "platform/lists/TableView.h"
#include "shell/SettingsEnum.h"

// The settings tab: a fixed list of six rows (history, rate, share, support,
// privacy policy, terms), each turning a tap into its action. The list is
// rebuilt every time the screen is about to appear.
class SettingsViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit SettingsViewController(QWidget* parent = nullptr);
    ~SettingsViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupView();

    TableView* settingsTableView() const { return m_settingsTableView; }
    const QList<SettingsEnum>& settingsArray() const { return m_settingsArray; }

    // Runs the row's action, as a tap on it does.
    void didSelect(SettingsEnum row);

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAt(TableView* tableView, const IndexPath& indexPath) override;
    std::optional<double> heightForRowAt(TableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAt(TableView* tableView, const IndexPath& indexPath) override;

    static constexpr int kTableHeaderHeight = 10;
    static constexpr int kTableFooterHeight = 35;

protected:
    void viewDidLayoutSubviews() override;

private:
    void buildInterface();

    QPointer<QLabel> m_titleLabel;
    QPointer<TableView> m_settingsTableView;
    QList<SettingsEnum> m_settingsArray;
};
