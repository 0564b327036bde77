#include "common/shared_ref.h"

#include <gtest/gtest.h>

namespace {

struct Base {
  explicit Base(int* destroyed) : destroyed_(destroyed) {}
  virtual ~Base() { ++*destroyed_; }
  int* destroyed_;
};

struct Derived : Base {
  Derived(int* destroyed, int* derived_destroyed) : Base(destroyed), derived_(derived_destroyed) {}
  ~Derived() override { ++*derived_; }
  int* derived_;
};

TEST(SharedRef, LastHolderDestroysThroughVirtualDestructor) {
  int base_gone = 0, derived_gone = 0;
  {
    SharedRef<Derived> first(new Derived(&base_gone, &derived_gone));
    EXPECT_EQ(first.use_count(), 1u);
    SharedRef<Base> as_base = first;
    EXPECT_EQ(first.use_count(), 2u);
    {
      SharedRef<Base> third = as_base;
      EXPECT_EQ(third.use_count(), 3u);
    }
    first.Reset();
    EXPECT_EQ(base_gone, 0);
    EXPECT_EQ(as_base.use_count(), 1u);
  }
  EXPECT_EQ(base_gone, 1);
  EXPECT_EQ(derived_gone, 1);
}

TEST(SharedRef, NullHolderHasNoCount) {
  SharedRef<Base> empty(nullptr);
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.use_count(), 0u);
  SharedRef<Base> copy = empty;
  EXPECT_EQ(copy.use_count(), 0u);
}

TEST(SharedRef, AssignmentReleasesOldAndSharingSameCountIsNoOp) {
  int a_gone = 0, b_gone = 0;
  SharedRef<Base> a(new Base(&a_gone));
  SharedRef<Base> b(new Base(&b_gone));
  SharedRef<Base> a2 = a;
  a2 = a;  // same count: nothing changes
  EXPECT_EQ(a.use_count(), 2u);
  a2 = b;
  EXPECT_EQ(a.use_count(), 1u);
  EXPECT_EQ(b.use_count(), 2u);
  a = b;
  EXPECT_EQ(a_gone, 1);
  EXPECT_EQ(b.use_count(), 3u);
  a = std::move(a2);
  EXPECT_EQ(b.use_count(), 2u);
  EXPECT_EQ(b_gone, 0);
}

}  // namespace
