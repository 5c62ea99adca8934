// Reversible edits of a document tree. The merges of one delta change the
// store in place; when anything after them fails (memory, the save), the
// store must be exactly as it was before the delta. Every change goes
// through an EditJournal, which records what it detached, inserted and
// overwrote, so that Undo puts the tree back and Commit makes the changes
// final. Nothing removed is destroyed before Commit.
//
// Rationale: the library's RemoveChild destroys what it removes, and a copy
// of the whole store per delta costs as much as the merge of a large delta
// into it. Detaching instead (xml/node_links.h reaches the library's node
// links) keeps a removal reversible for the price of one record, and undoing
// needs no memory: it only relinks, swaps and frees.
#pragma once

#include <tinyxml.h>

#include <string>
#include <vector>

namespace ambrel::xml {

class EditJournal {
 public:
  // A journal that records nothing: every edit is final at once (removed
  // nodes are destroyed). For callers that never undo.
  static EditJournal& Unrecorded();

  EditJournal() = default;
  // Destroying a journal with pending edits commits them.
  ~EditJournal();
  EditJournal(const EditJournal&) = delete;
  EditJournal& operator=(const EditJournal&) = delete;

  // Takes node out of its parent; it is destroyed at Commit, or linked back
  // in its place by Undo.
  void Remove(TiXmlNode& parent, TiXmlNode* node);

  // Links node, which must not belong to any tree, as parent's last child;
  // parent owns it from then on. Returns it.
  TiXmlNode* Append(TiXmlNode& parent, TiXmlNode* node);

  // Moves node, which must have a parent (in another tree, as a delta's
  // element), to the end of parent's children; Undo moves it back to where
  // it was. Needs memory only to record the move.
  TiXmlNode* Move(TiXmlNode& parent, TiXmlNode* node);

  // Sets the attribute: in its place when element has it, else after the
  // existing ones, as TiXmlElement::SetAttribute does.
  void SetAttribute(TiXmlElement& element, const std::string& name, const std::string& value);

  // A node that a recorded edit touched, and how:
  //  - Placed: appended or moved, so it and everything below it are new
  //    where they stand now (and gone from where a move took it from);
  //  - Changed: its own attributes or its list of children changed;
  //  - Removed: taken out of its parent (and out of the tree, unless a
  //    later edit placed it again).
  // A node touched may since have left the tree.
  enum class Touch { Placed, Changed, Removed };
  struct Touched {
    const TiXmlNode* node;
    Touch touch;
  };
  // Every node the edits recorded since the journal was created or last
  // committed touched, in the order of the edits, repeats included.
  std::vector<Touched> TouchedNodes() const;

  // Whether no edit is recorded.
  bool empty() const { return edits_.empty(); }

  // Makes every recorded edit final and forgets it. Never throws.
  void Commit() noexcept;

  // Reverts every recorded edit, last first, so that the tree is as it was
  // when the journal was created or last committed. Needs no memory and
  // never throws.
  void Undo() noexcept;

 private:
  enum class Kind { Removed, Appended, Moved, AttributeChanged, AttributeAdded };
  // Plain data, so that recording one costs a few stores: the rare old
  // attribute values live beside the records.
  struct Edit {
    Kind kind;
    TiXmlNode* node;    // the node removed or appended, or the element
    TiXmlNode* parent;  // Removed, Moved: where it was
    TiXmlNode* previous;
    TiXmlAttribute* attribute;  // AttributeChanged / AttributeAdded
  };

  explicit EditJournal(bool recording) : recording_(recording) {}

  bool recording_ = true;
  std::vector<Edit> edits_;
  // The values that AttributeChanged edits replaced, in the order recorded.
  std::vector<std::string> oldValues_;
};

}  // namespace ambrel::xml
