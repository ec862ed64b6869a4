/*
 * Checks OrderedMap, a key-value map whose iteration, keys() and equality follow the order in
 * which keys were first inserted. Inserting an existing key overwrites the value in place and
 * returns false. Erasing closes the gap without reordering the rest, and operator[] appends a
 * default-constructed value for a new key.
 */
#include "common/ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using rv::OrderedMap;

TEST(OrderedMap, iteratesInInsertionOrderNotKeyOrder)
{
    OrderedMap<int, std::string> m;
    m.insert(73, "a");
    m.insert(25, "b");
    m.insert(32, "c");
    m.insert(30, "d");
    EXPECT_EQ(m.keys(), (std::vector<int>{73, 25, 32, 30}));
    std::string joined;
    for (const auto &[k, v] : m)
        joined += v;
    EXPECT_EQ(joined, "abcd");
}

TEST(OrderedMap, aDuplicateKeyKeepsItsFirstPositionWithTheLaterValue)
{
    // The initializer list acts like repeated inserts: the second 1 replaces 10 with 11 but key 1
    // stays first, so the size is 2.
    OrderedMap<int, int> m{{1, 10}, {2, 20}, {1, 11}};
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.keys(), (std::vector<int>{1, 2}));
    EXPECT_EQ(m.at(1), 11);
    EXPECT_FALSE(m.insert(2, 21));
    EXPECT_TRUE(m.insert(3, 30));
    EXPECT_EQ(m.keys(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m.at(2), 21);
}

TEST(OrderedMap, findGetContainsAndAt)
{
    OrderedMap<std::string, int> m{{"x", 1}};
    EXPECT_TRUE(m.contains("x"));
    EXPECT_FALSE(m.contains("y"));
    EXPECT_EQ(m.find("y"), m.end());
    EXPECT_EQ(m.find("x")->second, 1);
    // get() returns a pointer that is null for a missing key and writes through to the stored
    // value; at() throws std::out_of_range instead.
    EXPECT_EQ(m.get("y"), nullptr);
    *m.get("x") = 5;
    EXPECT_EQ(m.at("x"), 5);
    EXPECT_THROW(m.at("y"), std::out_of_range);
}

TEST(OrderedMap, subscriptAppendsADefaultWhenAbsent)
{
    OrderedMap<int, int> m{{4, 1}};
    m[9] += 2;
    m[4] += 2;
    EXPECT_EQ(m.keys(), (std::vector<int>{4, 9}));
    EXPECT_EQ(m.at(4), 3);
    EXPECT_EQ(m.at(9), 2);
}

TEST(OrderedMap, eraseKeepsTheOrderOfTheRest)
{
    OrderedMap<int, int> m{{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    EXPECT_TRUE(m.erase(2));
    EXPECT_FALSE(m.erase(2));
    EXPECT_EQ(m.keys(), (std::vector<int>{1, 3, 4}));
    // eraseIf calls the predicate with key and value and returns how many entries it removed: here
    // keys 1 and 3.
    EXPECT_EQ(m.eraseIf([](int k, int) { return k % 2 == 1; }), 2u);
    EXPECT_EQ(m.keys(), (std::vector<int>{4}));
    m.erase(m.begin());
    EXPECT_TRUE(m.empty());
}

TEST(OrderedMap, equalityComparesOrderToo)
{
    OrderedMap<int, int> a{{1, 1}, {2, 2}};
    OrderedMap<int, int> b{{2, 2}, {1, 1}};
    OrderedMap<int, int> c{{1, 1}, {2, 2}};
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == c);
    c.clear();
    EXPECT_TRUE(c.empty());
}
