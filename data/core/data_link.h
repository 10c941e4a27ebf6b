#pragma once
// TDataLink: a client's connection to a data source. Clients override the handlers they need;
// the defaults turn scrolled and layout changed into data set changed, and data set changed
// into record changed for the whole record.
#include "data/core/dataset.h"

namespace core {

class TDataSource;

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  // Detaches from the old source first.
  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const { return source_; }
  TDataSet* DataSet() const;
  // The source holds an open dataset.
  bool Active() const { return active_; }
  // The dataset is in edit or insert state.
  bool Editing() const { return editing_; }

  // How many records this client wants held in memory (the rows it shows).
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int count);
  // The active record's row among the records held, and how many are held.
  int ActiveRecord() const;
  int RecordCount() const;

  // Puts the dataset into edit state when the source's AutoEdit allows; returns Editing().
  bool Edit();
  // Asks this client to write its pending change (UpdateData), once at a time.
  void UpdateRecord();

  // Links of controls hear each notification after those of non-controls.
  virtual bool IsControl() const { return false; }

  // Called by the data source.
  void DataEvent(TDataEvent event, const TDataEventInfo& info);

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) {
    (void)distance;
    DataSetChanged();
  }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) { (void)field; }
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  virtual void FocusControl(TField* field) { (void)field; }

 private:
  void UpdateState();

  TDataSource* source_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
  int bufferCount_ = 1;
};

}  // namespace core
