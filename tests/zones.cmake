# The tests that work with calendar days once more under a time zone east of UTC and one
# west of it: a day taken in UTC where the local day was meant (or the other way round)
# passes under UTC and fails only where midnight is somewhere else. Only the suites about
# dates, streaks, feeds, statistics and schedules run again, without their slow tests that
# do not depend on the time of day (hostile inputs, size caps, byte-for-byte writers), so
# that the extra passes stay short.

set(zone_logic_suites
  LocalTime ProgressFiles DatesTest TypedDates RangePickerState PrintedDateTest
  StreakRules StreakFlame StreakCache FeedStreaksTest
  StatsDays StatsSolve StatsStoreTest StatsBackfill StatsFinish StatsFigures StatsSummary
  SourcesStateTest FeedIndexTest FeedTest DatedLinkTest ListingTest MonthIndex
  CalendarGrid CalendarText DatedRowEnd DatedShowMore DatedTitle PublishingDays
  AddPuzzlesCheck AddPuzzlesRow NewPuzzlesSummary NewPuzzlesTest
  LibraryScanTest LibrarySort CardFactsTest LibraryModelTest LibrarySectionsTest
  FilterLabelsTest FilterChoicesTest FilterSettingsTest)
set(zone_logic_slow
  StreakRules.TheWalkAgreesWithThePlainWalk
  SourcesStateTest.SavedBytesAreTheJsonValuesBytesForAwkwardValues
  SourcesStateTest.TheOnePassReadingYieldsWhatTheDocumentDoes
  SourcesStateTest.SavesGoThroughTheAtomicWriteAndReadBack
  SourcesStateTest.PerFeedListsStayWithinTheirCaps
  FeedTest.HostileDescriptionsEndPromptly
  ListingTest.HostilePagesAndPatternsEnd
  StatsStoreTest.ManySyncedFinishesOfOnePuzzleStayLinear
  StatsStoreTest.ALongLogIsSavedWholeAcrossThePiecesOfItsWriting)
set(zone_loop_suites
  FeedRefLoopTest FetcherLoopTest FeedFetchesLoopTest CatalogLoopTest HomeFeedTest
  HomeFinishTest NewPuzzlesLoopTest NewPuzzleNotifications AppMusicScheduleTest)
set(zone_loop_slow
  FetcherLoopTest.AnItemBegunUnderTheLimitIsFinishedButNeverPastTwiceTheLimit
  FetcherLoopTest.OverlappingFetchesOfOneFeedKeepBothSidesLinks
  FetcherLoopTest.LaterChecksTakeThirtyAndLeaveTheRestUnseen
  FeedFetchesLoopTest.LinksCopiedInSlicesFollowAFeedChangedBetweenThem)

# "A.*:B.*-C.x:D.y" for the suites A, B and the tests C.x, D.y.
function(zone_filter out suites slow)
  list(TRANSFORM suites APPEND ".*")
  list(JOIN suites ":" positive)
  list(JOIN slow ":" negative)
  set(${out} "${positive}-${negative}" PARENT_SCOPE)
endfunction()
zone_filter(zone_logic_filter "${zone_logic_suites}" "${zone_logic_slow}")
zone_filter(zone_loop_filter "${zone_loop_suites}" "${zone_loop_slow}")

# Tokyo is nine hours ahead of UTC all year; Honolulu ten hours behind, also all year.
foreach(zone east=Asia/Tokyo west=Pacific/Honolulu)
  string(REPLACE "=" ";" parts ${zone})
  list(GET parts 0 side)
  list(GET parts 1 tz)
  foreach(program logic loop)
    if(program STREQUAL "logic")
      set(target quillet_tests)
      set(filter ${zone_logic_filter})
    else()
      set(target quillet_loop_tests)
      set(filter ${zone_loop_filter})
    endif()
    if(NOT TARGET ${target})
      continue()
    endif()
    # Every named suite must exist: a renamed one would drop out of these passes unseen.
    add_test(NAME ${target}.zone-${side}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/zone_run.sh $<TARGET_FILE:${target}> "${filter}")
    set_tests_properties(${target}.zone-${side} PROPERTIES ENVIRONMENT "${test_env};TZ=${tz}")
  endforeach()
endforeach()
