library(testthat)
library(segmerge)

test_check("segmerge")
